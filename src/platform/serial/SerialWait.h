#pragma once

#include "platform/WindowWait.h"
#include "platform/serial/SerialPort.h"

#include <QDeadlineTimer>
#include <algorithm>
#include <chrono>

namespace tally {

// Waits, as a wait of `kind` on the window's thread, until `count` bytes are waiting on `port`
// or the deadline passes; gives whether they are. The operating system's wait lasts a slice at a
// time, and the window paints and its timers fire between slices, so a device that is slow to
// answer never holds the window longer than a slice.
inline bool BytesArrived(WaitKind kind, SerialPort& port, int count,
                         const QDeadlineTimer& deadline) {
    constexpr std::chrono::milliseconds kSlice{20};
    const WindowWait held(kind);
    for (;;) {
        const QDeadlineTimer slice(kSlice, Qt::PreciseTimer);
        if (port.waitForBytes(count, std::min(slice, deadline)))
            return true;
        if (deadline.hasExpired())
            return false;
        held.yield();
    }
}

} // namespace tally
