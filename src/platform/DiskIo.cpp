#include "platform/DiskIo.h"

#include "platform/ProgramExit.h"
#include "platform/WindowWait.h"

#include <sys/stat.h>
#include <unistd.h>

namespace tally {

namespace {

// 0 when `fd` is a regular file; else EISDIR for a folder, kNotARegularFile for the rest, or the
// errno of a failed look.
int regularFileOnly(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return errno;
    if (S_ISDIR(status.st_mode))
        return EISDIR;
    return S_ISREG(status.st_mode) ? 0 : kNotARegularFile;
}

} // namespace

int ReadWholeFile(int fd, QByteArray& bytes) {
    bytes.clear();
    if (const int refused = regularFileOnly(fd))
        return refused;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const int error = errno;
            bytes.clear();
            return error;
        }
        if (got == 0)
            return 0;
        bytes.append(buffer, got);
    }
}

int WriteWholeFile(int fd, const QByteArray& bytes) {
    if (const int refused = regularFileOnly(fd))
        return refused;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written =
            ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return errno;
        done += written;
    }
    return 0;
}

int MakeDurable(int fd) {
    int error = 0;
    RunDiskWait([fd, &error] { error = ::fsync(fd) == 0 ? 0 : errno; });
    return error;
}

void RunDiskWait(const std::function<void()>& work) {
    // The work thread is never the window's: work it runs that waits for the disk again runs
    // there in place, never waiting for the thread it runs on.
    // Once the process is ending no loop may run, and the thread of such work may be gone: the
    // wait is in place.
    if (WindowWait::onWindowThread() && !ProgramExit::ending())
        WindowWait::runElsewhere(WaitKind::DiskSync, work);
    else
        work();
}

} // namespace tally
