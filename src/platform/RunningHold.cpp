#include "platform/RunningHold.h"

#include "platform/Error.h"
#include "platform/FileLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tally {

namespace {

// The open lock file, locked; -1 with errno EWOULDBLOCK when another hold has it.
int lockFile(const QString& path, int openFlags) {
    const int fd = ::open(path.toLocal8Bit().constData(), openFlags | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return -1;
    const int error = TryLockFile(fd);
    if (error == 0)
        return fd;
    ::close(fd);
    errno = error;
    return -1;
}

} // namespace

RunningHold::~RunningHold() {
    ::close(m_fd);
}

std::unique_ptr<RunningHold> RunningHold::take(const QString& path) {
    const int fd = lockFile(path, O_RDWR | O_CREAT);
    if (fd >= 0)
        return std::unique_ptr<RunningHold>(new RunningHold(fd));
    if (errno == EWOULDBLOCK)
        return nullptr;
    throw TmError(ErrorNumber::PathFileAccess,
                  QStringLiteral("Cannot lock \"%1\": %2")
                      .arg(path, QString::fromLocal8Bit(std::strerror(errno))),
                  QStringLiteral("RunningHold"));
}

bool RunningHold::held(const QString& path) {
    const int fd = lockFile(path, O_RDONLY);
    if (fd >= 0) {
        ::close(fd);
        return false;
    }
    return errno == EWOULDBLOCK;
}

} // namespace tally
