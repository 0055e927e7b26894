#include "link/LinkPorts.h"

#include "platform/serial/DevicePort.h"

namespace tally {

namespace {

struct Ports {
    DevicePort serverDevice;
    DevicePort secondDevice;
    SerialPort* server = &serverDevice;
    SerialPort* second = &secondDevice;
};

Ports& ports() {
    static Ports instance;
    return instance;
}

} // namespace

SerialPort& LinkPorts::port(int selector) {
    return selector == 0 ? *ports().server : *ports().second;
}

void LinkPorts::installServer(SerialPort* port) {
    ports().server = port ? port : &ports().serverDevice;
}

void LinkPorts::installSecond(SerialPort* port) {
    ports().second = port ? port : &ports().secondDevice;
}

} // namespace tally
