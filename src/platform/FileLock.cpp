/*
 * Tries for an exclusive flock without blocking, and builds the bounded wait from repeated tries,
 * so the deadline is checked between them.
 */
#include "platform/FileLock.h"

#include "platform/WindowWait.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <sys/file.h>
#include <thread>

namespace tally {

namespace {

// Between two tries: short against a lock held for one write, long against the cost of a try.
constexpr std::chrono::milliseconds kSlice{20};

} // namespace

int TryLockFile(int fd) {
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // A signal only repeats the try; EAGAIN is folded into EWOULDBLOCK, the one value
        // LockFileWithin waits on.
        if (errno != EINTR)
            return errno == EAGAIN ? EWOULDBLOCK : errno;
    }
    return 0;
}

int LockFileWithin(int fd, WaitKind kind, std::chrono::milliseconds bound) {
    // Tried before any deadline is set: a free lock costs no pause, and a zero bound still gets
    // one try.
    int result = TryLockFile(fd);
    if (result != EWOULDBLOCK)
        return result;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    const bool window = WindowWait::onWindowThread();
    std::optional<WindowWait> held;
    if (window)
        held.emplace(kind);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return EWOULDBLOCK;
        // The last pause shrinks to the time left: a bound of 50 ms gives about 20, 20 and 10.
        const auto pause = std::min(left, kSlice);
        if (window)
            WindowWait::timedWait(kind, pause);
        else
            std::this_thread::sleep_for(pause);
        result = TryLockFile(fd);
        if (result != EWOULDBLOCK)
            return result;
    }
}

} // namespace tally
