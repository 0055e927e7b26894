#include "platform/DiskIo.h"

#include "platform/WindowWait.h"

#include <sys/stat.h>
#include <unistd.h>

namespace tally {

int ReadWholeFile(int fd, QByteArray& bytes) {
    bytes.clear();
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return errno;
    if (S_ISDIR(status.st_mode))
        return EISDIR;
    if (!S_ISREG(status.st_mode))
        return kNotARegularFile;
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

int MakeDurable(int fd) {
    int error = 0;
    RunDiskWait([fd, &error] { error = ::fsync(fd) == 0 ? 0 : errno; });
    return error;
}

void RunDiskWait(const std::function<void()>& work) {
    // The work thread is never the window's: work it runs that waits for the disk again runs
    // there in place, never waiting for the thread it runs on.
    if (WindowWait::onWindowThread())
        WindowWait::runElsewhere(WaitKind::DiskSync, work);
    else
        work();
}

} // namespace tally
