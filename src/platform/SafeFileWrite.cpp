#include "platform/SafeFileWrite.h"

#include "platform/Error.h"
#include "platform/HeldFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace tally {

namespace {

// Unbuffered, so that a short write (a full disk, a size limit) shows in write()'s count and
// fails the commit; a buffered flush inside commit() would lose it and rename the short file
// over the good one.
constexpr QIODevice::OpenMode kSaveFileMode = QIODevice::WriteOnly | QIODevice::Unbuffered;

FileWriteFailure failureOf(const QString& path, const QFileDevice& file) {
    return {file.error(), file.errorString(), !QFileInfo(path).absoluteDir().exists()};
}

// Renamed over, the program's own open file would leave the folder while the program goes on
// writing to it; truncated, it would lose what the program wrote.
std::optional<FileWriteFailure> heldFailure(const QString& path) {
    if (!IsHeldByThisProcess(path))
        return std::nullopt;
    return FileWriteFailure{QFileDevice::OpenError, HeldFileReason(), false, true};
}

// Opens the file beside `path`, lets `write` fill it and renames it into place; `write` answers
// false when it could not write everything. A file not committed is removed as it closes.
std::optional<FileWriteFailure> writeSafely(const QString& path,
                                            const std::function<bool(QIODevice&)>& write) {
    if (const auto held = heldFailure(path))
        return held;
    QSaveFile file(path);
    if (!file.open(kSaveFileMode))
        return failureOf(path, file);
    if (!write(file))
        return failureOf(path, file);
    if (!file.commit())
        return failureOf(path, file);
    return std::nullopt;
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

FileBesideTarget::FileBesideTarget(const QString& target, const QString& source)
    : m_target(target), m_source(source) {
    raise(target, heldFailure(target), source);
    QTemporaryFile file(target + QStringLiteral(".XXXXXX"));
    file.setAutoRemove(false);
    if (!file.open())
        raise(target, failureOf(target, file), source);
    m_path = file.fileName();
    // Readable as a file the user saves is, or as the file it replaces.
    file.setPermissions(QFileInfo::exists(target)
                            ? QFile::permissions(target)
                            : QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                  QFileDevice::ReadGroup | QFileDevice::ReadOther);
}

FileBesideTarget::~FileBesideTarget() {
    if (!m_committed && !m_path.isEmpty())
        QFile::remove(m_path);
}

void FileBesideTarget::commit() {
    const QByteArray written = QFile::encodeName(m_path);
    {
        // On the disk before it takes the target's name: a crash leaves the old file or the new.
        QFile file(m_path);
        if (file.open(QIODevice::ReadOnly))
            ::fsync(file.handle());
    }
    if (std::rename(written.constData(), QFile::encodeName(m_target).constData()) != 0) {
        const int error = errno;
        raise(m_target,
              FileWriteFailure{QFileDevice::RenameError,
                               QString::fromLocal8Bit(std::strerror(error)), false, false},
              m_source);
    }
    m_committed = true;
}

} // namespace tally
