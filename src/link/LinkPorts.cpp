#include "link/LinkPorts.h"

#include "link/LinkState.h"
#include "platform/serial/DevicePort.h"

#include <memory>
#include <utility>

namespace tally {

namespace {

SerialPort& devicePort(std::unique_ptr<SerialPort>& device) {
    if (!device)
        device = std::make_unique<DevicePort>();
    return *device;
}

} // namespace

SerialPort& LinkPorts::port(int selector) {
    if (selector == 0)
        return Link.InstalledServerPort ? *Link.InstalledServerPort
                                        : devicePort(Link.ServerDevicePort);
    return Link.InstalledSecondPort ? *Link.InstalledSecondPort : devicePort(Link.SecondDevicePort);
}

SerialPort* LinkPorts::install(int selector, SerialPort* port) {
    return std::exchange(selector == 0 ? Link.InstalledServerPort : Link.InstalledSecondPort, port);
}

} // namespace tally
