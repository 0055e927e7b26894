/*
 * Picks the port object for a selector: the installed one if there is one, otherwise a device port
 * made at its first use, both held in StationLink.
 */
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
        return StationLink.InstalledServerPort ? *StationLink.InstalledServerPort
                                               : devicePort(StationLink.ServerDevicePort);
    if (selector == kCable)
        return StationLink.InstalledCablePort ? *StationLink.InstalledCablePort
                                              : devicePort(StationLink.CableDevicePort);
    return StationLink.InstalledSecondPort ? *StationLink.InstalledSecondPort
                                           : devicePort(StationLink.SecondDevicePort);
}

SerialPort* LinkPorts::install(int selector, SerialPort* port) {
    // The slot is a reference, so the exchange below changes StationLink itself. The device port
    // is left untouched, and the pointer returned is what ScopedInstall puts back, so nested
    // guards must end in reverse order.
    SerialPort*& slot = selector == 0        ? StationLink.InstalledServerPort
                        : selector == kCable ? StationLink.InstalledCablePort
                                             : StationLink.InstalledSecondPort;
    return std::exchange(slot, port);
}

} // namespace tally
