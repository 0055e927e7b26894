#include "platform/SafeFileWrite.h"

#include "platform/DiskIo.h"
#include "platform/Error.h"
#include "platform/FileGate.h"
#include "platform/HeldFiles.h"
#include "platform/LeftBehind.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tally {

namespace {

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

bool folderMissing(const QString& path) {
    return !QFileInfo(path).absoluteDir().exists();
}

FileWriteFailure systemFailure(const QString& path, QFileDevice::FileError kind, int error) {
    return {kind, systemReason(error), folderMissing(path), false, error};
}

// Renamed over, the program's own open file would leave the folder while the program goes on
// writing to it; truncated, it would lose what the program wrote.
std::optional<FileWriteFailure> heldFailure(const QString& path) {
    if (!IsHeldByThisProcess(path))
        return std::nullopt;
    return FileWriteFailure{QFileDevice::OpenError, HeldFileReason(), false, true};
}

// The start of the names of the new files beside `target`: "<target>.part-"; the process's
// number and six random characters follow.
QString besidePrefix(const QString& target) {
    return QFileInfo(target).fileName() + QStringLiteral(".part-");
}

// Removes the new files beside `target` that processes killed meanwhile left: plain files of
// this user under the name a new file beside it has. A link, another user's file, or a running
// process's file is left as it is.
void removeLeftovers(const QString& target) {
    const QByteArray folderName = QFile::encodeName(QFileInfo(target).absolutePath());
    const int fd = ::open(folderName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    const std::unique_ptr<DIR, int (*)(DIR*)> folder(::fdopendir(fd), ::closedir);
    if (!folder) {
        ::close(fd);
        return;
    }
    const QString prefix = besidePrefix(target);
    std::vector<QByteArray> left;
    while (const dirent* entry = ::readdir(folder.get())) {
        const pid_t maker = MakerOfName(QFile::decodeName(entry->d_name), prefix);
        struct stat status {};
        if (maker != 0 && HasProcessEnded(maker) &&
            ::fstatat(fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(status.st_mode) && status.st_uid == ::geteuid())
            left.emplace_back(entry->d_name);
    }
    for (const QByteArray& name : left)
        ::unlinkat(fd, name.constData(), 0);
}

} // namespace

// The new file beside a target, open for writing: in the target's folder, so that the rename
// stays on one file system; named after the target and this process, so that a copy killed
// before it renamed it is found by the next write of the target and removed. Made with the
// mode a new file gets (0666 less the umask), or the target's own when the target is a file.
// Not renamed over the target, it is removed as this goes.
class BesideFile {
public:
    explicit BesideFile(const QString& target, const BesideWrite& how = {})
        : m_target(target), m_how(how) {}
    ~BesideFile() {
        closeHandle();
        if (!m_committed && !m_path.isEmpty())
            ::unlink(QFile::encodeName(m_path).constData());
    }
    BesideFile(const BesideFile&) = delete;
    BesideFile& operator=(const BesideFile&) = delete;

    std::optional<FileWriteFailure> open() {
        removeLeftovers(m_target);
        const QString folder = QFileInfo(m_target).absolutePath();
        int error = EEXIST;
        for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
            const QString path = QDir(folder).filePath(
                NameOfThisProcess(besidePrefix(m_target), RandomCharacters()));
            m_handle = ::open(QFile::encodeName(path).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (m_handle >= 0) {
                m_path = path;
                break;
            }
            error = errno;
        }
        if (m_handle < 0)
            return systemFailure(m_target, QFileDevice::OpenError, error);
        // A file it replaces keeps its mode: a private file stays private.
        struct stat old {};
        if (m_how.mode)
            static_cast<void>(::fchmod(m_handle, mode_t(*m_how.mode)));
        else if (::lstat(QFile::encodeName(m_target).constData(), &old) == 0 &&
                 S_ISREG(old.st_mode))
            static_cast<void>(::fchmod(m_handle, old.st_mode & 07777));
        return std::nullopt;
    }

    int handle() const { return m_handle; }
    const QString& path() const { return m_path; }

    // Puts the new file on the disk, renames it over the target and puts the folder's new name
    // on the disk: a crash or a power cut leaves the old file or the new one, whole. All of it
    // is one wait for the disk, through the disk's door.
    std::optional<FileWriteFailure> commit() {
        std::optional<FileWriteFailure> failure;
        RunDiskWait([this, &failure] { failure = commitHere(); });
        return failure;
    }

    // Closes the handle.
    int closeHandle() {
        if (m_handle < 0)
            return 0;
        const int result = ::close(m_handle);
        m_handle = -1;
        return result;
    }

    // Given up: removed at once.
    void abandon() {
        closeHandle();
        if (!m_committed && !m_path.isEmpty())
            ::unlink(QFile::encodeName(m_path).constData());
        m_path.clear();
    }

private:
    std::optional<FileWriteFailure> commitHere() {
        if (const int error = MakeDurable(m_handle)) {
            closeHandle();
            return systemFailure(m_target, QFileDevice::WriteError, error);
        }
        // A file system that reports a failed write only at the close (a network share).
        if (closeHandle() != 0)
            return systemFailure(m_target, QFileDevice::WriteError, errno);
        const QByteArray from = QFile::encodeName(m_path);
        const QByteArray to = QFile::encodeName(m_target);
        if (!m_how.replace) {
            // link() refuses a name that is taken, so a file that appeared meanwhile is kept.
            if (::link(from.constData(), to.constData()) != 0)
                return systemFailure(m_target, QFileDevice::RenameError, errno);
            ::unlink(from.constData());
        } else if (std::rename(from.constData(), to.constData()) != 0) {
            return systemFailure(m_target, QFileDevice::RenameError, errno);
        }
        m_committed = true;
        // Until the folder is on the disk too, a power cut may bring the old name back.
        if (const int error = MakeFolderDurable(m_target))
            return FileWriteFailure{QFileDevice::RenameError,
                                    QStringLiteral("the new file is in place, but the disk did "
                                                   "not confirm its name in the folder (%1)")
                                        .arg(systemReason(error)),
                                    false,
                                    false,
                                    error,
                                    true};
        return std::nullopt;
    }

    QString m_target;
    BesideWrite m_how;
    QString m_path;
    int m_handle = -1;
    bool m_committed = false;
};

namespace {

// Opens the file beside `path`, lets `write` fill it and renames it into place; `write` answers
// false when it could not write everything. A file not committed is removed.
std::optional<FileWriteFailure> writeSafely(const QString& path,
                                            const std::function<bool(QIODevice&)>& write,
                                            const BesideWrite& how = {}) {
    if (const auto held = heldFailure(path))
        return held;
    BesideFile beside(path, how);
    if (const auto failure = beside.open())
        return failure;
    {
        // Unbuffered, so that a short write (a full disk, a size limit) shows in write()'s
        // count and fails here; a buffered flush at the close would lose it.
        QFile file;
        if (!file.open(beside.handle(), QIODevice::WriteOnly | QIODevice::Unbuffered,
                       QFileDevice::DontCloseHandle))
            return FileWriteFailure{file.error(), file.errorString(), false, false, EIO};
        KeptFailureDevice kept(file);
        if (!write(kept) || !kept.failure().isEmpty() || file.error() != QFileDevice::NoError)
            return FileWriteFailure{file.error() == QFileDevice::NoError ? QFileDevice::WriteError
                                                                         : file.error(),
                                    kept.failure().isEmpty() ? file.errorString() : kept.failure(),
                                    false, false, EIO};
    }
    return beside.commit();
}

void raise(const QString& path, const std::optional<FileWriteFailure>& failure,
           const QString& source) {
    if (!failure)
        return;
    if (failure->heldOpen)
        throw TmError(ErrorNumber::FileInUse,
                      QStringLiteral("Cannot write %1: %2").arg(path, failure->reason), source);
    if (failure->folderMissing)
        throw TmError(ErrorNumber::PathNotFound,
                      QStringLiteral("Cannot write %1: the folder does not exist").arg(path),
                      source);
    throw TmError(ErrorNumber::PathFileAccess,
                  QStringLiteral("Cannot write %1: %2").arg(path, failure->reason), source);
}

} // namespace

std::optional<FileWriteFailure> TryWriteFileSafely(const QString& path, const QByteArray& bytes) {
    return writeSafely(path,
                       [&bytes](QIODevice& file) { return file.write(bytes) == bytes.size(); });
}

std::optional<FileWriteFailure> TryWriteFileSafely(const QString& path, const QByteArray& bytes,
                                                   const BesideWrite& how) {
    return writeSafely(
        path, [&bytes](QIODevice& file) { return file.write(bytes) == bytes.size(); }, how);
}

void WriteFileSafely(const QString& path, const QByteArray& bytes, const QString& source) {
    raise(path, TryWriteFileSafely(path, bytes), source);
}

void WriteFileSafely(const QString& path, const std::function<void(QIODevice&)>& write,
                     const QString& source) {
    raise(path,
          writeSafely(path,
                      [&write](QIODevice& file) {
                          write(file);
                          return true;
                      }),
          source);
}

KeptFailureDevice::KeptFailureDevice(QIODevice& target) : m_target(target) {
    open(QIODevice::WriteOnly);
}

qint64 KeptFailureDevice::writeData(const char* data, qint64 size) {
    if (!m_failure.isEmpty())
        return -1;
    if (m_target.write(data, size) != size) {
        m_failure = m_target.errorString();
        return -1;
    }
    return size;
}

FileBesideTarget::FileBesideTarget(const QString& target, const QString& source)
    : m_target(target), m_source(source), m_file(std::make_unique<BesideFile>(target)) {
    raise(target, heldFailure(target), source);
    raise(target, m_file->open(), source);
}

FileBesideTarget::~FileBesideTarget() = default;

const QString& FileBesideTarget::path() const {
    return m_file->path();
}

struct FileBesideTarget::Writing {
    QFile file;
    std::optional<KeptFailureDevice> kept;
};

QIODevice& FileBesideTarget::device() {
    if (!m_writing) {
        m_writing = std::make_unique<Writing>();
        m_writing->file.open(m_file->handle(), QIODevice::WriteOnly | QIODevice::Unbuffered,
                             QFileDevice::DontCloseHandle);
        m_writing->kept.emplace(m_writing->file);
    }
    return *m_writing->kept;
}

QString FileBesideTarget::writeFailure() const {
    if (!m_writing)
        return {};
    if (!m_writing->kept->failure().isEmpty())
        return m_writing->kept->failure();
    if (!m_writing->file.isOpen() || m_writing->file.error() != QFileDevice::NoError)
        return m_writing->file.errorString();
    return {};
}

void FileBesideTarget::commit() {
    const std::optional<FileWriteFailure> failure = m_file->commit();
    if (failure)
        m_file->abandon();
    raise(m_target, failure, m_source);
}

} // namespace tally
