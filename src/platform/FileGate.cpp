#include "platform/FileGate.h"

#include "platform/DiskIo.h"
#include "platform/Error.h"
#include "platform/FileLock.h"
#include "platform/GroupMembers.h"
#include "platform/HeldFiles.h"
#include "platform/SafeFileWrite.h"
#include "platform/WindowWait.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QSettings>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tally {

namespace {

constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;

GateFailure lastError() {
    return GateFailure{errno, false};
}

using Descriptor = FileHandle;

// Whether the road may go to the file the path names now: not one this process has open, not a
// link when links are refused, and with `single` no file that has other names (a hard link): a
// file of the program's own has one. A missing file passes when `mayBeMissing`.
std::optional<GateFailure> checkTarget(const QByteArray& native, Links links, bool mayBeMissing,
                                       bool single = false) {
    struct stat file {};
    const int result = links == Links::Refuse ? ::lstat(native.constData(), &file)
                                              : ::stat(native.constData(), &file);
    if (result != 0) {
        if (errno == ENOENT && mayBeMissing)
            return std::nullopt;
        return lastError();
    }
    if (S_ISLNK(file.st_mode))
        return GateFailure{ELOOP, false};
    if (S_ISREG(file.st_mode) && IsHeldByThisProcess(file.st_dev, file.st_ino))
        return GateFailure{0, true};
    if (single && S_ISREG(file.st_mode) && file.st_nlink > 1)
        return GateFailure{EMLINK, false};
    return std::nullopt;
}

int openFlags(Links links) {
    return O_CLOEXEC | (links == Links::Refuse ? O_NOFOLLOW : 0);
}

} // namespace

long GateFailure::errorNumber() const {
    if (held)
        return ErrorNumber::FileInUse;
    switch (systemError) {
    case ENOENT:
        return ErrorNumber::FileNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
        return ErrorNumber::PermissionDenied;
    default:
        return ErrorNumber::PathFileAccess;
    }
}

QString GateFailure::reason() const {
    if (held)
        return HeldFileReason();
    if (inPlace)
        return QStringLiteral("the new file is in place, but the disk did not confirm its name in "
                              "the folder (%1)")
            .arg(QString::fromLocal8Bit(std::strerror(systemError)));
    if (systemError == ELOOP)
        return QStringLiteral("it is a symbolic link, which the program does not follow here");
    if (systemError == EMLINK)
        return QStringLiteral("it has other names (a hard link), so the program neither reads "
                              "nor writes it here");
    if (systemError == kNotARegularFile)
        return QStringLiteral("it is no regular file (a pipe or a device), which the program "
                              "neither reads nor writes");
    return QString::fromLocal8Bit(std::strerror(systemError));
}

void RaiseGateFailure(const GateFailure& failure, const QString& verb, const QString& path,
                      const QString& source) {
    throw TmError(failure.errorNumber(),
                  QStringLiteral("Cannot %1 %2: %3").arg(verb, path, failure.reason()), source);
}

std::optional<GateFailure> TryReadFile(const QString& path, QByteArray& bytes, Links links) {
    if (path.startsWith(QStringLiteral(":/"))) {
        // Built into the program: no descriptor of any file on the disk.
        QFile resource(path);
        if (!resource.open(QIODevice::ReadOnly))
            return GateFailure{ENOENT, false};
        bytes = resource.readAll();
        return std::nullopt;
    }
    const QByteArray native = QFile::encodeName(path);
    if (const auto refused = checkTarget(native, links, false))
        return refused;
    // Opened without waiting: a pipe planted under the name would otherwise hold the open until
    // some writer came. The read then refuses anything but a regular file.
    const Descriptor file(::open(native.constData(), O_RDONLY | O_NONBLOCK | openFlags(links)));
    if (!file.valid())
        return lastError();
    if (const int error = ReadWholeFile(file.get(), bytes))
        return GateFailure{error, false};
    return std::nullopt;
}

std::optional<GateFailure> CreateFileIfMissing(const QString& path, Links links) {
    const QByteArray native = QFile::encodeName(path);
    if (const auto refused = checkTarget(native, links, true))
        return refused;
    // Opened without waiting, as a file the program writes is: a pipe there is no file to make.
    const Descriptor file(
        ::open(native.constData(), O_WRONLY | O_CREAT | O_NONBLOCK | openFlags(links), 0666));
    if (!file.valid())
        return errno == ENXIO ? GateFailure{kNotARegularFile, false} : lastError();
    struct stat status {};
    if (::fstat(file.get(), &status) != 0)
        return lastError();
    if (!S_ISREG(status.st_mode))
        return GateFailure{kNotARegularFile, false};
    return std::nullopt;
}

namespace {

// Opens the user's own file `native` with `flags`, made with mode 0600 when O_CREAT makes it,
// never through a link. Judged through the descriptor, never by the name, which may name another
// file by the time it is opened: a file another descriptor of the process has open is `held`,
// and its descriptor is kept open until the holder's is closed (KeepOpenWhileHeld), as closing
// it would drop every lock the process holds on the file; otherwise it must be a plain file (a
// folder: EISDIR) with no other name. `status` is its status.
std::optional<GateFailure> openOwnFile(const QByteArray& native, int flags, FileHandle& handle,
                                       struct stat& status) {
    // Opened without waiting: a pipe planted under the name would otherwise hold the open until
    // some reader came (without one the open fails with ENXIO).
    FileHandle file(
        ::open(native.constData(), flags | O_NONBLOCK | openFlags(Links::Refuse), kOwnerOnly));
    if (!file.valid())
        return errno == ENXIO ? GateFailure{kNotARegularFile, false} : lastError();
    if (IsHeldElsewhere(file.get())) {
        KeepOpenWhileHeld(std::move(file));
        return GateFailure{0, true};
    }
    if (::fstat(file.get(), &status) != 0)
        return lastError();
    if (!S_ISREG(status.st_mode))
        return GateFailure{S_ISDIR(status.st_mode) ? EISDIR : kNotARegularFile, false};
    if (status.st_nlink > 1)
        return GateFailure{EMLINK, false};
    handle = std::move(file);
    return std::nullopt;
}

// Writes `bytes` to the user's own file at `path`, never through a link nor into a file with
// other names: `replace` empties it first, else the bytes are appended. The file is narrowed to
// its owner through the descriptor, never by name, since the name may since be another file's;
// nothing is written or changed before the descriptor shows the file has no other name.
std::optional<GateFailure> writePrivate(const QString& path, const QByteArray& bytes,
                                        bool replace) {
    Descriptor file;
    struct stat status {};
    if (const auto refused = openOwnFile(QFile::encodeName(path),
                                         O_WRONLY | O_CREAT | (replace ? 0 : O_APPEND), file,
                                         status))
        return refused;
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        ::fchmod(file.get(), kOwnerOnly);
    if (replace && ::ftruncate(file.get(), 0) != 0)
        return lastError();
    if (const int error = WriteWholeFile(file.get(), bytes))
        return GateFailure{error, false};
    if (const int error = replace ? MakeDurable(file.get()) : 0)
        return GateFailure{error, false};
    return std::nullopt;
}

GateFailure gateFailureOf(const FileWriteFailure& failure) {
    return failure.heldOpen ? GateFailure{0, true}
                            : GateFailure{failure.systemError ? failure.systemError : EIO, false,
                                          failure.inPlace};
}

} // namespace

std::optional<GateFailure> AppendToPrivateFile(const QString& path, const QByteArray& bytes) {
    return writePrivate(path, bytes, false);
}

std::optional<GateFailure> WriteNewPrivateFile(const QString& path, const QByteArray& bytes) {
    return writePrivate(path, bytes, true);
}

std::optional<GateFailure> RemoveFile(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    if (const auto refused = checkTarget(native, Links::Follow, true); refused && refused->held) {
        // A link to a held file may go: only its name is removed.
        struct stat name {};
        if (::lstat(native.constData(), &name) != 0 || !S_ISLNK(name.st_mode))
            return refused;
    }
    if (::unlink(native.constData()) != 0)
        return lastError();
    return std::nullopt;
}

std::optional<GateFailure> RenameFile(const QString& from, const QString& to) {
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    for (const QByteArray* name : {&source, &target})
        if (const auto refused = checkTarget(*name, Links::Follow, true); refused && refused->held)
            return refused;
    if (::rename(source.constData(), target.constData()) != 0)
        return lastError();
    return std::nullopt;
}

std::optional<GateFailure> LinkFile(const QString& existing, const QString& name) {
    const QByteArray source = QFile::encodeName(existing);
    if (const auto refused = checkTarget(source, Links::Refuse, false))
        return refused;
    if (::link(source.constData(), QFile::encodeName(name).constData()) != 0)
        return lastError();
    return std::nullopt;
}

std::optional<GateFailure> CopyFile(const QString& source, const QString& target, bool replace,
                                    Links links) {
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(target);
    if (const auto refused = checkTarget(from, links, false))
        return refused;
    struct stat existing {};
    if (!replace && ::lstat(to.constData(), &existing) == 0)
        return GateFailure{EEXIST, false};
    // Renamed over, a file the program has open would leave its folder while the program goes
    // on writing to it.
    if (const auto refused = checkTarget(to, Links::Follow, true); refused && refused->held)
        return refused;
    QByteArray bytes;
    if (const auto failure = TryReadFile(source, bytes, links))
        return failure;
    struct stat status {};
    if (::stat(from.constData(), &status) != 0)
        return lastError();
    // Through a new file of a name of its own beside the target, flushed before it takes the
    // target's name: two copies to one target never share a file, and none leaves a part.
    if (const auto failure = TryWriteFileSafely(
            target, bytes, BesideWrite{(status.st_mode & 07777) | S_IWUSR, replace}))
        return gateFailureOf(*failure);
    return std::nullopt;
}

namespace {

// Opens the folder `name` in `parent` to be emptied, never through a link, and opens it up for
// its owner through the descriptor: one its owner may not even read is reached first by a
// handle that reads nothing, whose /proc path names that very folder. -1 when it cannot be had.
int openFolderToEmpty(int parent, const char* name) {
    int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) {
        const Descriptor handle(
            ::openat(parent, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!handle.valid())
            return -1;
        struct stat status {};
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(handle.get());
        if (::fstat(handle.get(), &status) != 0 ||
            ::chmod(self.constData(), (status.st_mode & 07777) | S_IRWXU) != 0)
            return -1;
        fd = ::open(self.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (fd < 0)
        return -1;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || ::fchmod(fd, (status.st_mode & 07777) | S_IRWXU) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

bool EmptyOpenFolder(int folder) {
    const int listing = ::dup(folder);
    if (listing < 0)
        return false;
    const std::unique_ptr<DIR, int (*)(DIR*)> entries(::fdopendir(listing), ::closedir);
    if (!entries) {
        ::close(listing);
        return false;
    }
    // Listed first, removed after: removing while the listing runs may skip names.
    std::vector<QByteArray> names;
    while (const dirent* entry = ::readdir(entries.get())) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.push_back(name);
    }
    bool whole = true;
    for (const QByteArray& name : names) {
        struct stat status {};
        if (::fstatat(folder, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(status.st_mode)) {
            const Descriptor sub(openFolderToEmpty(folder, name.constData()));
            if (!sub.valid() || !EmptyOpenFolder(sub.get()) ||
                ::unlinkat(folder, name.constData(), AT_REMOVEDIR) != 0)
                whole = false;
        } else if (::unlinkat(folder, name.constData(), 0) != 0) {
            whole = false;
        }
    }
    return whole;
}

std::optional<GateFailure> RemoveFolderTree(const QString& folder) {
    const QByteArray native = QFile::encodeName(folder);
    // The folder itself is opened without following a link, and everything below is reached
    // through descriptors: a folder swapped for a link meanwhile is never gone through.
    const Descriptor top(openFolderToEmpty(AT_FDCWD, native.constData()));
    if (!top.valid()) {
        struct stat status {};
        if (::lstat(native.constData(), &status) == 0 && S_ISLNK(status.st_mode))
            return GateFailure{ELOOP, false};
        return lastError();
    }
    struct stat status {};
    if (::fstat(top.get(), &status) != 0)
        return lastError();
    if (!EmptyOpenFolder(top.get()))
        return GateFailure{EACCES, false};
    // Only the folder opened goes: a link put in its place meanwhile is no folder to remove.
    struct stat now {};
    if (::lstat(native.constData(), &now) != 0 || now.st_dev != status.st_dev ||
        now.st_ino != status.st_ino)
        return GateFailure{ELOOP, false};
    if (::rmdir(native.constData()) != 0)
        return lastError();
    return std::nullopt;
}

std::optional<GateFailure> CheckOwnFileName(const QString& path) {
    return checkTarget(QFile::encodeName(path), Links::Refuse, true, true);
}

std::optional<GateFailure> ReplacePrivateFile(const QString& path, const QByteArray& bytes,
                                              unsigned mode) {
    if (const auto refused = CheckOwnFileName(path))
        return refused;
    if (const auto failure = TryWriteFileSafely(path, bytes, BesideWrite{mode, true}))
        return gateFailureOf(*failure);
    return std::nullopt;
}

int MakeFolderDurable(const QString& path) {
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const Descriptor handle(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!handle.valid())
        return errno;
    const int error = MakeDurable(handle.get());
    return error == EINVAL ? 0 : error;
}

std::optional<GateFailure> MakeFolder(const QString& folder, unsigned mode) {
    if (auto failure = MakeNewFolder(folder, mode); failure && failure->systemError != EEXIST)
        return failure;
    return std::nullopt;
}

std::optional<GateFailure> MakeNewFolder(const QString& folder, unsigned mode) {
    if (::mkdir(QFile::encodeName(folder).constData(), mode_t(mode)) != 0)
        return lastError();
    return std::nullopt;
}

namespace {

// The folder `native`, made with the folders above it that are missing (each with `mode`), as a
// handle that reads nothing (O_PATH). Each part is reached through the descriptor of the one
// above it; a part made here is opened without following a link, as is the last part with
// Links::Refuse.
std::optional<GateFailure> openMadeFolder(const QByteArray& native, mode_t mode, Links links,
                                          FileHandle& folder) {
    if (native.isEmpty())
        return GateFailure{ENOENT, false};
    constexpr int kFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    FileHandle current(::open(native.startsWith('/') ? "/" : ".", kFlags));
    if (!current.valid())
        return lastError();
    QList<QByteArray> parts = native.split('/');
    parts.removeAll(QByteArray());
    parts.removeAll(QByteArrayLiteral("."));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const char* name = parts[i].constData();
        const bool last = i == parts.size() - 1;
        FileHandle next(::openat(current.get(), name,
                                 kFlags | (last && links == Links::Refuse ? O_NOFOLLOW : 0)));
        if (!next.valid() && errno == ENOENT) {
            if (::mkdirat(current.get(), name, mode) != 0 && errno != EEXIST)
                return lastError();
            next = FileHandle(::openat(current.get(), name, kFlags | O_NOFOLLOW));
        }
        if (!next.valid()) {
            const GateFailure failure = lastError();
            // A link in a folder's place: said as a link, whatever it names.
            struct stat status {};
            if (::fstatat(current.get(), name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(status.st_mode))
                return GateFailure{ELOOP, false};
            return failure;
        }
        current = std::move(next);
    }
    folder = std::move(current);
    return std::nullopt;
}

} // namespace

std::optional<GateFailure> MakeFolderPath(const QString& folder, unsigned mode, Links links) {
    FileHandle made;
    return openMadeFolder(QFile::encodeName(folder), mode_t(mode), links, made);
}

std::optional<GateFailure> MakePrivateFolder(const QString& folder) {
    // The folders above it that are missing are made for the owner alone too.
    FileHandle handle;
    if (const auto failure =
            openMadeFolder(QFile::encodeName(folder), S_IRWXU, Links::Refuse, handle))
        return failure;
    struct stat status {};
    if (::fstat(handle.get(), &status) != 0)
        return lastError();
    // A folder others could write in may hold what they put there already: narrowing it now
    // would hide that, so it is refused as it is.
    // The handle reads nothing, so its access list is read, and its mode set, through its /proc
    // path, which names that very folder.
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(handle.get());
    if (status.st_uid != ::geteuid() || OthersMayWrite(self, status))
        return GateFailure{EPERM, false};
    if ((status.st_mode & 07777) != S_IRWXU && ::chmod(self.constData(), S_IRWXU) != 0)
        return lastError();
    return std::nullopt;
}

FolderTurn::FolderTurn(const QString& folder, std::chrono::milliseconds bound)
    : m_handle(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (m_handle < 0)
        return;
    m_error = LockFileWithin(m_handle, WaitKind::SettingsTurn, bound);
    if (m_error != 0) {
        ::close(m_handle);
        m_handle = -1;
    }
}

FolderTurn::~FolderTurn() {
    if (m_handle >= 0)
        ::close(m_handle);
}

int OpenFolderHandle(const QString& folder) {
    return ::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

FileHandle::~FileHandle() {
    if (m_fd >= 0)
        ::close(m_fd);
}

FileHandle::FileHandle(FileHandle&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

std::optional<GateFailure> OpenLockFile(const QString& path, bool make, FileHandle& handle) {
    // Without waiting on a pipe put at its name; a lock file holds nothing to read or write.
    struct stat status {};
    return openOwnFile(QFile::encodeName(path), O_RDONLY | O_NONBLOCK | (make ? O_CREAT : 0),
                       handle, status);
}

bool NamesOpenFile(const QString& path, const FileHandle& handle) {
    struct stat open {};
    struct stat named {};
    return handle.valid() && ::fstat(handle.get(), &open) == 0 &&
           ::lstat(QFile::encodeName(path).constData(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

std::optional<GateFailure> RemoveLockFileName(const QString& path, const FileHandle& handle) {
    if (!NamesOpenFile(path, handle))
        return GateFailure{ENOENT, false};
    if (::unlink(QFile::encodeName(path).constData()) != 0)
        return lastError();
    return std::nullopt;
}

void DiscardProcessOutput(QProcess& process, ProcessOutputs outputs) {
    if (outputs == ProcessOutputs::All)
        process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
}

void KeepNoQtSettings() {
    // Below a device, where no file can be: Qt's settings find no lock file to take, so they
    // write nothing.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("/dev/null"));
}

} // namespace tally
