#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QIODevice>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace tally {

// Replacing a file safely: the content goes to a new file beside it, which is renamed over the
// old one only once everything is written and flushed. A failed write (a full disk, a missing
// folder, no permission) leaves the old file whole, or no file where there was none; a reader
// meanwhile sees the old file or the new one, never a part.
//
// A target that is a symbolic link is replaced by the new file, the link itself: nothing is ever
// written into the file a link names, which may lie in any folder and belong to anyone. The new
// file takes the mode of the file it replaces, or the mode a new file gets (0666 less the
// umask). It is named "<target>.part-<pid>-XXXXXX" after the process that writes it: one that a
// killed process left is removed by the next write of the same target.

// What failed in a safe write.
struct FileWriteFailure {
    QFileDevice::FileError error = QFileDevice::UnspecifiedError;
    QString reason;             // the file system's text
    bool folderMissing = false; // the target's folder does not exist
    bool heldOpen = false;      // the target is a file this process has open, left as it is
    int systemError = 0;        // the failed call's errno, when a call failed
    // The new file took the target's place; only the disk did not confirm its name in the folder.
    bool inPlace = false;
};

// How the new file beside a target takes its place.
struct BesideWrite {
    // The new file's mode, set through its descriptor; without one it takes the mode of the
    // file it replaces, or the mode a new file gets.
    std::optional<unsigned> mode;
    // Renamed over a file at the target; without it, linked to the target's name, which fails
    // (EEXIST) when a file is there, even one that appeared meanwhile, and then removed.
    bool replace = true;
};

// Writes `bytes`; nothing when the file is in place, else what failed.
std::optional<FileWriteFailure> TryWriteFileSafely(const QString& path, const QByteArray& bytes);
std::optional<FileWriteFailure> TryWriteFileSafely(const QString& path, const QByteArray& bytes,
                                                   const BesideWrite& how);

// Write `bytes`, or what `write` writes to the device, raising TmError naming the file when it
// fails: 76 (path not found) when its folder does not exist, 75 (path/file access) for any other
// failure, 3045 (file in use) for a file this process has open (the open session). `source`
// names the operation in the error. An exception from `write` abandons the new
// file and passes on.
void WriteFileSafely(const QString& path, const QByteArray& bytes, const QString& source);
void WriteFileSafely(const QString& path, const std::function<void(QIODevice&)>& write,
                     const QString& source);

// A device that writes through to `target`, which is open for writing, and keeps the first write
// that failed. A writer that closes its device at its end (the PDF writer does) would otherwise
// lose it: a file's close forgets an earlier failed write. Closing this leaves `target` open.
class KeptFailureDevice final : public QIODevice {
public:
    explicit KeptFailureDevice(QIODevice& target);

    // Empty while every write succeeded, else the target's text for the first that failed.
    const QString& failure() const { return m_failure; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override;

private:
    QIODevice& m_target;
    QString m_failure;
};

// The new file beside a target for a writer that writes it bit by bit (a PDF writer, page after
// page): made at once, refused first when the target is a file this process has open, and
// renamed over the target by commit(). Errors as WriteFileSafely's. Not committed, the new
// file is removed as this goes.
class BesideFile;
class FileBesideTarget {
public:
    FileBesideTarget(const QString& target, const QString& source);
    ~FileBesideTarget();
    FileBesideTarget(const FileBesideTarget&) = delete;
    FileBesideTarget& operator=(const FileBesideTarget&) = delete;

    const QString& target() const { return m_target; }
    // The new file to write.
    const QString& path() const;
    // The new file, open for writing through its own descriptor, for a writer that takes a
    // device (a PDF writer). Unbuffered, so that a short write (a full disk) fails in the write
    // that made it; the first failed write is kept, which a writer closing its device would lose.
    QIODevice& device();
    // Empty while every write to device() succeeded, else the text for the first that failed.
    QString writeFailure() const;
    // Renames the whole new file over the target; raises when it cannot (the target a folder,
    // the disk full), and the new file is removed.
    void commit();

private:
    QString m_target;
    QString m_source;
    std::unique_ptr<BesideFile> m_file;
    struct Writing;
    std::unique_ptr<Writing> m_writing; // device(), over the new file's descriptor
};

} // namespace tally
