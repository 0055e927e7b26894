#include "platform/ScratchFolder.h"

#include "platform/DiskIo.h"
#include "platform/FileGate.h"
#include "platform/LeftBehind.h"
#include "platform/Paths.h"

#include <QFile>
#include <cerrno>
#include <cstring>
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

ScratchFolder::ScratchFolder(const QString& prefix) {
    const RunFolder runtime = PrivateRunFolder();
    if (!runtime.usable()) {
        m_error = QStringLiteral("no private folder for it (%1)").arg(runtime.problem);
        return;
    }
    // What copies killed meanwhile left under this prefix goes first: plain files of this user,
    // in this user's folders of dead processes, are all a scratch folder ever holds here.
    removeStale(runtime.path, prefix, [](const QByteArray&) { return true; });
    make(runtime.path, prefix);
}

ScratchFolder::ScratchFolder(const QString& parent, const QString& prefix) {
    make(parent, prefix);
}

void ScratchFolder::make(const QString& parent, const QString& prefix) {
    m_parent = parent;
    m_parentHandle =
        ::open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_parentHandle < 0) {
        m_error = QStringLiteral("no folder can be made in %1 (%2)")
                      .arg(parent, QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        const QByteArray name = QFile::encodeName(NameOfThisProcess(prefix, RandomCharacters()));
        if (::mkdirat(m_parentHandle, name.constData(), S_IRWXU) != 0) {
            error = errno;
            continue;
        }
        // Whatever the umask took, the folder is its owner's to use.
        ::fchmodat(m_parentHandle, name.constData(), S_IRWXU, 0);
        m_handle = ::openat(m_parentHandle, name.constData(),
                            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        error = m_handle < 0 ? errno : 0;
        m_name = name;
        break;
    }
    if (m_handle < 0)
        m_error = QStringLiteral("no folder can be made in %1 (%2)")
                      .arg(parent, QString::fromLocal8Bit(std::strerror(error)));
}

ScratchFolder::~ScratchFolder() {
    if (m_handle >= 0) {
        EmptyOpenFolder(m_handle);
        // Only the folder made goes: a name that now stands for something else stays.
        struct stat made {};
        struct stat named {};
        if (::fstat(m_handle, &made) == 0 &&
            ::fstatat(m_parentHandle, m_name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            made.st_dev == named.st_dev && made.st_ino == named.st_ino)
            ::unlinkat(m_parentHandle, m_name.constData(), AT_REMOVEDIR);
        ::close(m_handle);
    }
    if (m_parentHandle >= 0)
        ::close(m_parentHandle);
}

bool ScratchFolder::isValid() const {
    return m_handle >= 0;
}

QString ScratchFolder::errorString() const {
    return m_error;
}

QString ScratchFolder::path() const {
    return isValid() ? JoinPath(m_parent, QFile::decodeName(m_name)) : QString();
}

QString ScratchFolder::filePath(const QString& name) const {
    return JoinPath(path(), name);
}

std::optional<GateFailure> ScratchFolder::write(const QString& name,
                                                const QByteArray& bytes) const {
    // Opened without waiting, as a read of the folder opens: a pipe there is no file to write.
    const int fd = ::openat(m_handle, QFile::encodeName(name).constData(),
                            O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                            S_IRUSR | S_IWUSR);
    if (fd < 0)
        return GateFailure{errno == ENXIO ? kNotARegularFile : errno, false};
    if (const int error = WriteWholeFile(fd, bytes)) {
        ::close(fd);
        return GateFailure{error, false};
    }
    if (::close(fd) != 0)
        return GateFailure{errno, false};
    return std::nullopt;
}

std::optional<GateFailure> ScratchFolder::read(const QString& name, QByteArray& bytes) const {
    bytes.clear();
    const int fd = ::openat(m_handle, QFile::encodeName(name).constData(),
                            O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return GateFailure{errno, false};
    const int error = ReadWholeFile(fd, bytes);
    ::close(fd);
    if (error != 0)
        return GateFailure{error, false};
    return std::nullopt;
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
