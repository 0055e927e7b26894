#include "platform/ScratchFolder.h"

#include "platform/LeftBehind.h"
#include "platform/Paths.h"

#include <QFile>
#include <QTemporaryDir>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tally {

namespace {

using Folder = std::unique_ptr<DIR, int (*)(DIR*)>;

// The folder `name` in the folder open as `parent`, opened without following a link.
Folder openFolder(int parent, const char* name) {
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {nullptr, ::closedir};
    Folder folder(::fdopendir(fd), ::closedir);
    if (!folder)
        ::close(fd);
    return folder;
}

// Removes the folder `name` of `parent` when it holds only what `isOwnFile` takes; otherwise
// leaves it, and everything in it, untouched.
void removeOwnFolder(int parent, const char* name,
                     const std::function<bool(const QByteArray&)>& isOwnFile) {
    const Folder folder = openFolder(parent, name);
    if (!folder)
        return; // gone, a link, or no folder
    const int fd = ::dirfd(folder.get());
    struct stat status {};
    if (::fstat(fd, &status) != 0 || status.st_uid != ::geteuid())
        return;
    std::vector<QByteArray> files;
    while (const dirent* entry = ::readdir(folder.get())) {
        const QByteArray file(entry->d_name);
        if (file == "." || file == "..")
            continue;
        struct stat fileStatus {};
        if (!isOwnFile(file) ||
            ::fstatat(fd, entry->d_name, &fileStatus, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(fileStatus.st_mode) || fileStatus.st_uid != ::geteuid())
            return;
        files.push_back(file);
    }
    for (const QByteArray& file : files)
        ::unlinkat(fd, file.constData(), 0);
    ::unlinkat(parent, name, AT_REMOVEDIR);
}

} // namespace

ScratchFolder::ScratchFolder(const QString& parent, const QString& prefix)
    : m_folder(std::make_unique<QTemporaryDir>(JoinPath(parent, NameOfThisProcess(prefix)))),
      m_parent(parent) {}

ScratchFolder::~ScratchFolder() = default;

bool ScratchFolder::isValid() const {
    return m_folder->isValid();
}

QString ScratchFolder::errorString() const {
    return QStringLiteral("no folder can be made in %1 (%2)").arg(m_parent, m_folder->errorString());
}

QString ScratchFolder::filePath(const QString& name) const {
    return m_folder->filePath(name);
}

void ScratchFolder::removeStale(const QString& parent, const QString& prefix,
                                const std::function<bool(const QByteArray&)>& isOwnFile) {
    const Folder folder = openFolder(AT_FDCWD, QFile::encodeName(parent).constData());
    if (!folder)
        return;
    // Listed first, removed after: removing while the listing runs may skip names.
    std::vector<QByteArray> stale;
    while (const dirent* entry = ::readdir(folder.get())) {
        const pid_t maker = MakerOfName(QFile::decodeName(entry->d_name), prefix);
        if (maker != 0 && HasProcessEnded(maker))
            stale.emplace_back(entry->d_name);
    }
    for (const QByteArray& name : stale)
        removeOwnFolder(::dirfd(folder.get()), name.constData(), isOwnFile);
}

} // namespace tally
