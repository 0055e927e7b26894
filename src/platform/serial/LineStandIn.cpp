#include "platform/serial/LineStandIn.h"

#include "platform/Paths.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace tally::LineStandIn {

QString dataSetReadyFile(dev_t device) {
    const QString folder = RuntimeLockFolder().path;
    if (folder.isEmpty())
        return {};
    return QStringLiteral("%1/tm-dsr-%2-%3").arg(folder).arg(major(device)).arg(minor(device));
}

bool dataSetReady(dev_t device) {
    const QString path = dataSetReadyFile(device);
    struct stat info {};
    return !path.isEmpty() && ::lstat(path.toLocal8Bit().constData(), &info) == 0 &&
           S_ISREG(info.st_mode);
}

bool setDataSetReady(dev_t device, bool on, QString* error) {
    const QString path = dataSetReadyFile(device);
    const auto failed = [&](const char* what) {
        if (error)
            *error =
                QStringLiteral("%1 \"%2\": %3")
                    .arg(QLatin1String(what), path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    };
    if (path.isEmpty()) {
        errno = ENOENT;
        return failed("no runtime folder for");
    }
    const QByteArray file = path.toLocal8Bit();
    if (!on) {
        if (::unlink(file.constData()) != 0 && errno != ENOENT)
            return failed("cannot remove");
        return true;
    }
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return failed("cannot create");
    ::close(fd);
    return true;
}

} // namespace tally::LineStandIn
