#include "platform/HeldFiles.h"

#include "platform/Error.h"
#include "platform/PlatformState.h"

#include <QFile>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace tally {

bool IsHeldByThisProcess(const QString& path) {
    struct stat file {};
    if (::stat(QFile::encodeName(path).constData(), &file) != 0 || !S_ISREG(file.st_mode))
        return false;
    return IsHeldByThisProcess(file.st_dev, file.st_ino);
}

namespace {

// Guards the kept descriptors: a road may run on another thread than the window's.
std::mutex keptGuard;

bool isKept(int fd) {
    return std::any_of(Platform.keptDescriptors.begin(), Platform.keptDescriptors.end(),
                       [fd](const FileHandle& kept) { return kept.get() == fd; });
}

// Whether a descriptor of the process but `except` and the kept ones has the regular file of
// that device and inode open. Called with keptGuard held.
bool heldBy(quint64 device, quint64 inode, int except) {
    // The process's own list of its descriptors; each is asked, never opened again.
    const std::unique_ptr<DIR, int (*)(DIR*)> descriptors(::opendir("/proc/self/fd"), ::closedir);
    if (!descriptors)
        return false;
    const int listing = ::dirfd(descriptors.get());
    while (const dirent* entry = ::readdir(descriptors.get())) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd == except || fd == listing ||
            isKept(int(fd)))
            continue;
        struct stat held {};
        if (::fstat(int(fd), &held) == 0 && S_ISREG(held.st_mode) && held.st_dev == device &&
            held.st_ino == inode)
            return true;
    }
    return false;
}

// Closes the kept descriptors whose file no other descriptor has open any more: its locks went
// with the other's close. Called with keptGuard held.
void closeKeptNoLongerHeld() {
    std::erase_if(Platform.keptDescriptors, [](const FileHandle& kept) {
        struct stat file {};
        return ::fstat(kept.get(), &file) != 0 || !heldBy(file.st_dev, file.st_ino, kept.get());
    });
}

} // namespace

bool IsHeldByThisProcess(quint64 device, quint64 inode) {
    const std::lock_guard lock(keptGuard);
    if (!Platform.keptDescriptors.empty())
        closeKeptNoLongerHeld();
    return heldBy(device, inode, -1);
}

bool IsHeldElsewhere(int fd) {
    struct stat file {};
    if (::fstat(fd, &file) != 0 || !S_ISREG(file.st_mode))
        return false;
    const std::lock_guard lock(keptGuard);
    return heldBy(file.st_dev, file.st_ino, fd);
}

void KeepOpenWhileHeld(FileHandle handle) {
    const std::lock_guard lock(keptGuard);
    Platform.keptDescriptors.push_back(std::move(handle));
    closeKeptNoLongerHeld();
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
