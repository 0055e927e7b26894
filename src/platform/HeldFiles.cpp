#include "platform/HeldFiles.h"

#include "platform/Error.h"

#include <QFile>

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>

namespace tally {

bool IsHeldByThisProcess(const QString& path) {
    struct stat file {};
    if (::stat(QFile::encodeName(path).constData(), &file) != 0 || !S_ISREG(file.st_mode))
        return false;
    return IsHeldByThisProcess(file.st_dev, file.st_ino);
}

bool IsHeldByThisProcess(quint64 device, quint64 inode) {
    // The process's own list of its descriptors; each is asked, never opened again.
    const std::unique_ptr<DIR, int (*)(DIR*)> descriptors(::opendir("/proc/self/fd"), ::closedir);
    if (!descriptors)
        return false;
    while (const dirent* entry = ::readdir(descriptors.get())) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0')
            continue;
        struct stat held {};
        if (::fstat(int(fd), &held) == 0 && S_ISREG(held.st_mode) && held.st_dev == device &&
            held.st_ino == inode)
            return true;
    }
    return false;
}

QString HeldFileReason() {
    return QStringLiteral("the program has it open (the session, or a file of its own), so it "
                          "is neither read nor replaced");
}

void RefuseFileHeldByThisProcess(const QString& path, const QString& source) {
    if (IsHeldByThisProcess(path))
        throw TmError(ErrorNumber::FileInUse,
                      QStringLiteral("The file %1: ").arg(path) + HeldFileReason(), source);
}

} // namespace tally
