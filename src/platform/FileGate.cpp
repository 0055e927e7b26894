#include "platform/FileGate.h"

#include "platform/DiskIo.h"
#include "platform/Error.h"
#include "platform/FileLock.h"
#include "platform/HeldFiles.h"
#include "platform/SafeFileWrite.h"
#include "platform/ScratchFolder.h"
#include "platform/WindowWait.h"

#include <QFile>
#include <QSettings>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tally {

namespace {

constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;

GateFailure lastError() {
    return GateFailure{errno, false};
}

// A descriptor that closes itself.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    const int m_fd;
};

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

bool writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written =
            ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += written;
    }
    return true;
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
    const Descriptor file(::open(native.constData(), O_WRONLY | O_CREAT | openFlags(links), 0666));
    if (!file.valid())
        return lastError();
    return std::nullopt;
}

namespace {

// Writes `bytes` to the user's own file at `path`, never through a link nor into a file with
// other names: `replace` empties it first, else the bytes are appended. The file is narrowed to
// its owner through the descriptor, never by name, since the name may since be another file's;
// nothing is written or changed before the descriptor shows the file has no other name.
std::optional<GateFailure> writePrivate(const QString& path, const QByteArray& bytes,
                                        bool replace) {
    const QByteArray native = QFile::encodeName(path);
    if (const auto refused = checkTarget(native, Links::Refuse, true, true))
        return refused;
    // Opened without waiting: a pipe planted under the name would otherwise hold the open until
    // some reader came (without one the open fails with ENXIO).
    const Descriptor file(::open(native.constData(),
                                 O_WRONLY | O_CREAT | O_NONBLOCK | (replace ? 0 : O_APPEND) |
                                     openFlags(Links::Refuse),
                                 kOwnerOnly));
    if (!file.valid())
        return errno == ENXIO ? GateFailure{kNotARegularFile, false} : lastError();
    struct stat status {};
    if (::fstat(file.get(), &status) != 0)
        return lastError();
    if (!S_ISREG(status.st_mode))
        return GateFailure{kNotARegularFile, false};
    if (status.st_nlink > 1)
        return GateFailure{EMLINK, false};
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        ::fchmod(file.get(), kOwnerOnly);
    if (replace && ::ftruncate(file.get(), 0) != 0)
        return lastError();
    if (!writeAll(file.get(), bytes))
        return lastError();
    if (const int error = replace ? MakeDurable(file.get()) : 0)
        return GateFailure{error, false};
    return std::nullopt;
}

GateFailure gateFailureOf(const FileWriteFailure& failure) {
    return failure.heldOpen ? GateFailure{0, true}
                            : GateFailure{failure.systemError ? failure.systemError : EIO, false};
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

std::optional<GateFailure> ReplacePrivateFile(const QString& path, const QByteArray& bytes) {
    if (const auto refused = CheckOwnFileName(path))
        return refused;
    if (const auto failure = TryWriteFileSafely(path, bytes, BesideWrite{kOwnerOnly, true}))
        return gateFailureOf(*failure);
    return std::nullopt;
}

std::optional<GateFailure> MakeFolder(const QString& folder, unsigned mode) {
    if (::mkdir(QFile::encodeName(folder).constData(), mode_t(mode)) != 0 && errno != EEXIST)
        return lastError();
    return std::nullopt;
}

std::optional<GateFailure> MakePrivateFolder(const QString& folder) {
    const QByteArray native = QFile::encodeName(folder);
    // The folders above it that are missing are made first, for the owner alone.
    for (qsizetype slash = native.indexOf('/', 1); slash > 0; slash = native.indexOf('/', slash + 1))
        if (::mkdir(native.left(slash).constData(), S_IRWXU) != 0 && errno != EEXIST)
            return lastError();
    if (::mkdir(native.constData(), S_IRWXU) != 0 && errno != EEXIST)
        return lastError();
    const Descriptor handle(
        ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (!handle.valid()) {
        const GateFailure failure = lastError();
        // A link in the folder's place: said as a link, whatever it names.
        if (::lstat(native.constData(), &status) == 0 && S_ISLNK(status.st_mode))
            return GateFailure{ELOOP, false};
        return failure;
    }
    if (::fstat(handle.get(), &status) != 0)
        return lastError();
    if (status.st_uid != ::geteuid())
        return GateFailure{EPERM, false};
    if ((status.st_mode & 07777) != S_IRWXU && ::fchmod(handle.get(), S_IRWXU) != 0)
        return lastError();
    return std::nullopt;
}

namespace {

// A file in memory holding `bytes`, for a reader that insists on a file name: no file on any
// disk, nothing anyone else can reach. Gone as this goes.
class MemoryFile {
public:
    explicit MemoryFile(const QByteArray& bytes)
        : m_handle(::memfd_create("tallymaker", MFD_CLOEXEC)) {
        if (m_handle >= 0 && !writeAll(m_handle, bytes)) {
            ::close(m_handle);
            m_handle = -1;
        }
    }
    ~MemoryFile() {
        if (m_handle >= 0)
            ::close(m_handle);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    bool isValid() const { return m_handle >= 0; }
    // The name it is read by: this process's /proc path of its descriptor.
    QString path() const { return QStringLiteral("/proc/self/fd/") + QString::number(m_handle); }

private:
    int m_handle;
};

} // namespace

QVariantMap ReadIniText(const QByteArray& text) {
    QVariantMap values;
    if (text.isEmpty())
        return values;
    const MemoryFile file(text);
    if (!file.isValid())
        return values;
    const QSettings settings(file.path(), QSettings::IniFormat);
    for (const QString& key : settings.allKeys())
        values.insert(key, settings.value(key));
    return values;
}

IniChange ChangeIniText(const QByteArray& text, const std::function<void(QSettings&)>& change) {
    const ScratchFolder scratch(QStringLiteral("tallymaker-settings-"));
    if (!scratch.isValid())
        return {{}, scratch.errorString()};
    const QString name = QStringLiteral("settings.ini");
    if (const auto failure = scratch.write(name, text))
        return {{}, failure->reason()};
    {
        QSettings settings(scratch.filePath(name), QSettings::IniFormat);
        change(settings);
        settings.sync();
        if (settings.status() == QSettings::FormatError)
            return {{}, QStringLiteral("it cannot be read as settings"), true};
        if (settings.status() != QSettings::NoError)
            return {{}, QStringLiteral("the new text cannot be made")};
    }
    IniChange changed;
    if (const auto failure = scratch.read(name, changed.text))
        changed.failure = failure->reason();
    return changed;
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

} // namespace tally
