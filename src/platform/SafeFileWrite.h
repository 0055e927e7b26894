#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <functional>
#include <optional>

class QIODevice;

namespace tally {

// Replacing a file safely: the content goes to a new file beside it, which is renamed over the
// old one only once everything is written and flushed. A failed write (a full disk, a missing
// folder, no permission) leaves the old file whole, or no file where there was none; a reader
// meanwhile sees the old file or the new one, never a part.

// What failed in a safe write.
struct FileWriteFailure {
    QFileDevice::FileError error = QFileDevice::UnspecifiedError;
    QString reason;             // the file system's text
    bool folderMissing = false; // the target's folder does not exist
    bool heldOpen = false;      // the target is a file this process has open, left as it is
};

// Writes `bytes`; nothing when the file is in place, else what failed.
std::optional<FileWriteFailure> TryWriteFileSafely(const QString& path, const QByteArray& bytes);

// Write `bytes`, or what `write` writes to the device, raising TmError naming the file when it
// fails: 76 (path not found) when its folder does not exist, 75 (path/file access) for any other
// failure, 3045 (file in use) for a file this process has open (the open session). `source`
// names the operation in the error. An exception from `write` abandons the new
// file and passes on.
void WriteFileSafely(const QString& path, const QByteArray& bytes, const QString& source);
void WriteFileSafely(const QString& path, const std::function<void(QIODevice&)>& write,
                     const QString& source);

// The new file beside a target for a writer that opens its file by name (a printer writing to a
// file): made at once, refused first when the target is a file this process has open, and
// renamed over the target by commit(). Errors as WriteFileSafely's. Not committed, the new
// file is removed as this goes.
class FileBesideTarget {
public:
    FileBesideTarget(const QString& target, const QString& source);
    ~FileBesideTarget();
    FileBesideTarget(const FileBesideTarget&) = delete;
    FileBesideTarget& operator=(const FileBesideTarget&) = delete;

    const QString& target() const { return m_target; }
    // The new file to write.
    const QString& path() const { return m_path; }
    // Renames the whole new file over the target.
    void commit();

private:
    QString m_target;
    QString m_source;
    QString m_path;
    bool m_committed = false;
};

} // namespace tally
