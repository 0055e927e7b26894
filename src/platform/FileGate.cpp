#include "platform/FileGate.h"

#include "platform/Error.h"
#include "platform/HeldFiles.h"

#include <QDirIterator>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
// link when links are refused. A missing file passes when `mayBeMissing`.
std::optional<GateFailure> checkTarget(const QByteArray& native, Links links, bool mayBeMissing) {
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

std::optional<GateFailure> readAll(int fd, QByteArray& bytes) {
    bytes.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return lastError();
        }
        if (got == 0)
            return std::nullopt;
        bytes.append(buffer, got);
    }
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
    const Descriptor file(::open(native.constData(), O_RDONLY | openFlags(links)));
    if (!file.valid())
        return lastError();
    return readAll(file.get(), bytes);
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

// Writes `bytes` to the user's own file at `path`, never through a link: `flags` say how it is
// opened (appended or replaced); the file is narrowed to its owner through the descriptor, never
// by name, since the name may since be another file's.
std::optional<GateFailure> writePrivate(const QString& path, const QByteArray& bytes, int flags,
                                        bool flush) {
    const QByteArray native = QFile::encodeName(path);
    if (const auto refused = checkTarget(native, Links::Refuse, true))
        return refused;
    const Descriptor file(::open(
        native.constData(), O_WRONLY | O_CREAT | flags | openFlags(Links::Refuse), kOwnerOnly));
    if (!file.valid())
        return lastError();
    struct stat status {};
    if (::fstat(file.get(), &status) == 0 && (status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        ::fchmod(file.get(), kOwnerOnly);
    if (!writeAll(file.get(), bytes) || (flush && ::fsync(file.get()) != 0))
        return lastError();
    return std::nullopt;
}

} // namespace

std::optional<GateFailure> AppendToPrivateFile(const QString& path, const QByteArray& bytes) {
    return writePrivate(path, bytes, O_APPEND, false);
}

std::optional<GateFailure> WriteNewPrivateFile(const QString& path, const QByteArray& bytes) {
    return writePrivate(path, bytes, O_TRUNC, true);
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
    const QByteArray temporary = to + ".tmcopy";
    ::unlink(temporary.constData());
    {
        const Descriptor file(::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                                     (status.st_mode & 07777) | S_IWUSR));
        if (!file.valid())
            return lastError();
        if (!writeAll(file.get(), bytes) ||
            ::fchmod(file.get(), (status.st_mode & 07777) | S_IWUSR) != 0) {
            const GateFailure failure = lastError();
            ::unlink(temporary.constData());
            return failure;
        }
    }
    // link() refuses an existing target, so a file that appeared meanwhile is kept too.
    const int result = replace ? ::rename(temporary.constData(), to.constData())
                               : ::link(temporary.constData(), to.constData());
    const GateFailure failure = lastError();
    if (result != 0 || !replace)
        ::unlink(temporary.constData());
    if (result == 0)
        return std::nullopt;
    return failure;
}

std::optional<GateFailure> RemoveFolderTree(const QString& folder) {
    const QByteArray native = QFile::encodeName(folder);
    struct stat top {};
    if (::lstat(native.constData(), &top) != 0)
        return lastError();
    if (S_ISLNK(top.st_mode))
        return GateFailure{ELOOP, false};
    if (!S_ISDIR(top.st_mode))
        return GateFailure{ENOTDIR, false};
    // A folder without write permission keeps its files; every real folder is opened up first,
    // never one a link inside names.
    ::chmod(native.constData(), (top.st_mode & 07777) | S_IRWXU);
    QDirIterator folders(folder,
                         QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                         QDirIterator::Subdirectories);
    while (folders.hasNext()) {
        const QByteArray sub = QFile::encodeName(folders.next());
        struct stat status {};
        if (::lstat(sub.constData(), &status) == 0 && S_ISDIR(status.st_mode))
            ::chmod(sub.constData(), (status.st_mode & 07777) | S_IRWXU);
    }
    // Links inside are removed as files, never followed.
    if (!QDir(folder).removeRecursively())
        return GateFailure{EACCES, false};
    return std::nullopt;
}

int OpenFolderHandle(const QString& folder) {
    return ::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

} // namespace tally
