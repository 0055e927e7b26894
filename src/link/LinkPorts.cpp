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
    if (selector == kCable)
        return Link.InstalledCablePort ? *Link.InstalledCablePort
                                       : devicePort(Link.CableDevicePort);
    return Link.InstalledSecondPort ? *Link.InstalledSecondPort : devicePort(Link.SecondDevicePort);
}

SerialPort* LinkPorts::install(int selector, SerialPort* port) {
    SerialPort*& slot = selector == 0        ? Link.InstalledServerPort
                        : selector == kCable ? Link.InstalledCablePort
                                             : Link.InstalledSecondPort;
    return std::exchange(slot, port);
}

} // namespace tally
