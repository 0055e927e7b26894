#pragma once

// The disk's door: the calls of the program that wait for the disk itself. A read or a write
// takes a regular file only (a pipe or a device planted under a file's name would hold the
// reader until some peer writes, the writer until some peer reads); a sync on the window's thread runs on the long-lived thread of such work
// while the window paints (WindowWait::runElsewhere), and runs in place on any other thread.

#include <QByteArray>
#include <cerrno>
#include <functional>

namespace tally {

// What a read of anything but a regular file or a folder gives (a pipe, a device, a socket).
inline constexpr int kNotARegularFile = EINVAL;

// Reads the file open as `fd` from where it stands to its end into `bytes`: 0, or the errno of
// what failed. Anything but a regular file is refused before a byte is read: EISDIR for a folder,
// kNotARegularFile for the rest. A descriptor opened with O_NONBLOCK reads the same, so that the
// open itself cannot wait for a pipe's writer.
int ReadWholeFile(int fd, QByteArray& bytes);

// Writes the whole of `bytes` to the file open as `fd`, from where it stands: 0, or the errno of
// what failed. Anything but a regular file is refused before a byte is written, as a read
// refuses it.
int WriteWholeFile(int fd, const QByteArray& bytes);

// Makes what was written to the file or folder open as `fd` durable (a folder: the names a
// rename gave it): 0, or the errno of the failed sync.
int MakeDurable(int fd);

// Runs `work`, a wait for the disk, as MakeDurable runs its sync: on the window's thread as a
// wait of the window (WaitKind::DiskSync) while the work runs elsewhere; on any other thread,
// the long-lived thread of such work included, in place.
void RunDiskWait(const std::function<void()>& work);

} // namespace tally
