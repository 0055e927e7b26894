#pragma once

// The locks' door: the program's one place that takes a lock (flock) on a file. A lock is tried
// without waiting; a wait for another holder is bounded and, on the window's thread, a wait of
// the window, so that no other program holding a lock can freeze the window.

#include <chrono>

namespace tally {

enum class WaitKind;

// Takes the exclusive lock of the file open as `fd` when no other open file holds it, without
// waiting: 0 when taken, EWOULDBLOCK when another holds it, else the errno of what failed.
// flock's locks belong to an open file: another open() of the same file, in this process too,
// is another holder.
int TryLockFile(int fd);

// Takes the exclusive lock of the file open as `fd`, waiting at most `bound` for another holder
// to let go, trying again between short pauses: on the window's thread as one wait of `kind`
// (the window paints and its timers fire), elsewhere in a sleep. 0 when taken, EWOULDBLOCK when
// another still held it at the bound, else the errno of what failed.
int LockFileWithin(int fd, WaitKind kind, std::chrono::milliseconds bound);

} // namespace tally
