#pragma once

namespace tally {

class SerialPort;

// The serial ports of the program: the base station's, the pager transmitter's (the second
// port) and the communication cable's. The cable has a port object of its own, so that looking
// for the transmitter again never closes the cable in the middle of a terminal transfer. Each
// is a device port of its own until a caller installs another (tests install the simulator's).
// ProcessState::resetAll() puts the device ports back, closed.
class LinkPorts {
public:
    // Port selector 0 is the base station's port, 2 the cable's; any other value the second
    // port.
    static constexpr int kCable = 2;
    static SerialPort& port(int selector);
    static SerialPort& server() { return port(0); }
    static SerialPort& second() { return port(1); }
    static SerialPort& cable() { return port(kCable); }

    // Installs a port the caller owns; nullptr restores the device port. Gives the port it
    // replaces (nullptr for the device port).
    static SerialPort* install(int selector, SerialPort* port);
    static SerialPort* installServer(SerialPort* port) { return install(0, port); }
    static SerialPort* installSecond(SerialPort* port) { return install(1, port); }
    static SerialPort* installCable(SerialPort* port) { return install(kCable, port); }

    // Installs a port for as long as the guard lives, then puts back the one it replaced.
    class ScopedInstall {
    public:
        ScopedInstall(int selector, SerialPort& port)
            : m_selector(selector), m_replaced(install(selector, &port)) {}
        ~ScopedInstall() { install(m_selector, m_replaced); }
        ScopedInstall(const ScopedInstall&) = delete;
        ScopedInstall& operator=(const ScopedInstall&) = delete;

    private:
        const int m_selector;
        SerialPort* const m_replaced;
    };
};

} // namespace tally
