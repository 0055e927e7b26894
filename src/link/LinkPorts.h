#pragma once

namespace tally {

class SerialPort;

// The two serial ports of the program: the base station's, and a second one shared by the
// communication cable and the pager transmitter. Each is a device port of its own until a
// caller installs another (tests install the simulator's).
class LinkPorts {
public:
    // Port selector 0 is the base station's port; any other value the second port.
    static SerialPort& port(int selector);
    static SerialPort& server() { return port(0); }
    static SerialPort& second() { return port(1); }

    // Installs a port the caller owns; nullptr restores the device port.
    static void installServer(SerialPort* port);
    static void installSecond(SerialPort* port);
};

} // namespace tally
