#pragma once

#include "platform/WindowWait.h"
#include "platform/serial/SerialPort.h"

namespace tally {

// Waits, as a wait of `kind` on the window's thread, until `count` bytes are waiting on `port`
// or the deadline passes; gives whether they are.
inline bool BytesArrived(WaitKind kind, SerialPort& port, int count,
                         const QDeadlineTimer& deadline) {
    const WindowWait held(kind);
    return port.waitForBytes(count, deadline);
}

} // namespace tally
