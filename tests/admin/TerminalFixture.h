#pragma once

#include "admin/TerminalCable.h"
#include "link/LinkPorts.h"
#include "terminal/CableTerminal.h"
#include "terminal/TerminalPort.h"

#include <gtest/gtest.h>

// A terminal on the communication cable, in-process on the program's cable port, which is
// open as the cable prompt leaves it. The terminal's "present" line is the port's DSR line.
class TerminalTest : public testing::Test {
protected:
    TerminalTest() {
        m_port.open();
        terminal.statusMemory()[57] = 0x02;
    }

    // A working terminal of firmware 2.1: built for its hardware, version text "v2.1" with the
    // edition letter and language code "EN" at version pointer 0x0E80.
    void loadWorkingTerminal(char edition = 's') {
        terminal.store(0, {terminal.hardwareVersion, 0x21, 90});
        terminal.store(24, {17});
        terminal.store(0x0EFE, {0x0E, 0x80});
        terminal.store(0x0E79,
                       {'x', 'v', '2', '.', '1', static_cast<uint8_t>(edition), 0, 'E', 'N'});
    }

    tally::sim::CableTerminal terminal;
    tally::sim::TerminalPort m_port{terminal};
    tally::LinkPorts::ScopedInstall m_install{tally::LinkPorts::kCable, m_port};
};
