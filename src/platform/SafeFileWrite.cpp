#include "platform/SafeFileWrite.h"

#include "platform/Error.h"
#include "platform/HeldFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace tally {

namespace {

// Unbuffered, so that a short write (a full disk, a size limit) shows in write()'s count and
// fails the commit; a buffered flush inside commit() would lose it and rename the short file
// over the good one.
constexpr QIODevice::OpenMode kSaveFileMode = QIODevice::WriteOnly | QIODevice::Unbuffered;

FileWriteFailure failureOf(const QString& path, const QSaveFile& file) {
    return {file.error(), file.errorString(), !QFileInfo(path).absoluteDir().exists()};
}

// Opens the file beside `path`, lets `write` fill it and renames it into place; `write` answers
// false when it could not write everything. A file not committed is removed as it closes.
std::optional<FileWriteFailure> writeSafely(const QString& path,
                                            const std::function<bool(QIODevice&)>& write) {
    // Renamed over, the program's own open file would leave the folder while the program goes on
    // writing to it.
    if (IsHeldByThisProcess(path))
        return FileWriteFailure{QFileDevice::OpenError,
                                QStringLiteral("the program has it open (the session, or a file "
                                               "of its own)"),
                                false, true};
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

} // namespace tally
