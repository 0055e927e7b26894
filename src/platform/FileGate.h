#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

class QProcess;

namespace tally {

// The one way the program opens, writes, renames, copies and deletes a file by its path. Every
// road refuses a file this process has open (the session, the engine's files beside it, a store)
// under any name that reaches it: a symbolic or hard link, a /proc/<pid>/fd path. Opened and
// closed through a descriptor of its own, such a file loses every lock the process holds on it;
// written, renamed over or deleted, it loses what the program keeps in it. Replacing a file's
// content goes through WriteFileSafely (SafeFileWrite.h): beside it, then renamed.

// Whether the last part of a path may be a symbolic link the road goes through.
enum class Links {
    // The program chose the name (its own folders, its own files): a link there was put there
    // by someone else, and is refused.
    Refuse,
    // The director named the file (a file dialog, a typed path, a profile): the link is the
    // director's choice.
    Follow,
};

// What a road failed with.
struct GateFailure {
    int systemError = 0; // the failed call's errno; 0 when `held`
    bool held = false;   // the file is one this process has open, left as it is
    // A replace whose new file is in place: only the disk did not confirm its name in the folder.
    bool inPlace = false;

    // The error number a caller raises for it: 3045 held, 53 missing, 70 no permission, 75 else.
    long errorNumber() const;
    // The reason in words: the system's text, or that the program has the file open.
    QString reason() const;
};

// Raises TmError with the failure's number: "Cannot <verb> <path>: <reason>".
[[noreturn]] void RaiseGateFailure(const GateFailure& failure, const QString& verb,
                                   const QString& path, const QString& source);

// The whole file, in `bytes`. A path starting ":/" names one of the program's built-in
// resources.
std::optional<GateFailure> TryReadFile(const QString& path, QByteArray& bytes, Links links);

// Makes an empty file where none is; a file that is there is left as it is.
std::optional<GateFailure> CreateFileIfMissing(const QString& path, Links links);

// Whether `path` names a file the program may take as its own under that name: not a symbolic
// link (ELOOP), no file with other names (EMLINK: a hard link), not one this process has open.
// A missing file passes. Asked before the file is opened at all: a descriptor of the open
// session opened and closed under another name drops every lock the program holds on it.
std::optional<GateFailure> CheckOwnFileName(const QString& path);

// Appends `bytes` at the end of a file that is the user's alone (a log): made with mode 0600
// when missing, narrowed to it when an earlier version left it open to others. Each write goes
// to the end, so lines of another process writing the same file are kept. Never through a link,
// and never into a file with other names: it is refused before anything is written or changed.
std::optional<GateFailure> AppendToPrivateFile(const QString& path, const QByteArray& bytes);

// Writes `bytes` to a new file of the user's alone (mode 0600), replacing a file of that name,
// and flushes it to the disk. Never through a link, nor into a file with other names. For a file made under a name of its own and
// then linked or renamed into place.
std::optional<GateFailure> WriteNewPrivateFile(const QString& path, const QByteArray& bytes);

// Replaces the user's own file `path` (a settings file) with `bytes` through a new file beside
// it, `mode` (0600 unless the file keeps a mode of its own that lets no one else write) set
// through its descriptor, flushed and renamed into place. Refused as CheckOwnFileName refuses: a
// link is never replaced nor written through. A failure with `inPlace` left the new file in
// place.
std::optional<GateFailure> ReplacePrivateFile(const QString& path, const QByteArray& bytes,
                                              unsigned mode = 0600);

// Makes durable the names of the folder that holds `path` (a rename or a link just made there)
// through the disk's door (MakeDurable): 0, or the errno of what failed. A file system that
// cannot sync a folder (it answers EINVAL) gives 0: it keeps its names as it keeps them, and
// nothing more can be asked of it.
int MakeFolderDurable(const QString& path);

// Makes the folder `folder` when missing, with `mode` (less the umask); its parent must be
// there. A folder that is there passes as it is.
std::optional<GateFailure> MakeFolder(const QString& folder, unsigned mode);
// As MakeFolder, but a name that is taken, by a folder or anything else, fails (EEXIST).
std::optional<GateFailure> MakeNewFolder(const QString& folder, unsigned mode);

// Makes the folder `folder` with the folders above it that are missing, each with `mode` (less
// the umask); a folder that is there passes as it is. Each folder is reached through the one
// above it, and one made here is never gone through when a link was put in its place meanwhile.
// With Links::Refuse `folder` itself may not be a link (ELOOP): the program chose its name.
std::optional<GateFailure> MakeFolderPath(const QString& folder, unsigned mode, Links links);

// Makes the folder of the user's own `folder` when missing (mode 0700, with the folders above it
// that are missing) and keeps it at 0700, through its descriptor; refused when it is a link
// (ELOOP), another user's, or one others may write in (OthersMayWrite) (EPERM): such a folder is
// left as it is.
std::optional<GateFailure> MakePrivateFolder(const QString& folder);

// Removes the name `path`; a link goes itself, never the file it names.
std::optional<GateFailure> RemoveFile(const QString& path);
// Renames `from` to `to`, replacing a file at `to`; links are moved as they are, but neither
// name may reach a file this process has open.
std::optional<GateFailure> RenameFile(const QString& from, const QString& to);
// Gives the file `existing` the second name `name`; fails when `name` is taken (EEXIST).
std::optional<GateFailure> LinkFile(const QString& existing, const QString& name);
// Copies `source` to `target` through a file beside the target, so a failed copy never leaves
// a torn target. With `replace`, a file at `target` is replaced; without it, one is never
// replaced (EEXIST), not even one that appears meanwhile. The copy keeps the source's mode and
// is writable by the owner.
std::optional<GateFailure> CopyFile(const QString& source, const QString& target, bool replace,
                                    Links links);

// Removes a folder with everything in it, opening up folders without write permission first,
// each through its descriptor. A link inside goes itself, never what it names; a folder named by
// a link is refused (ELOOP), and one swapped for a link meanwhile is never gone through.
std::optional<GateFailure> RemoveFolderTree(const QString& folder);

// Removes everything in the folder open as the descriptor `folder`, as RemoveFolderTree does;
// whether all went.
bool EmptyOpenFolder(int folder);

// Holds the folder's lock (flock) while it lives: processes that read, change and replace a file
// of the folder take turns. While another holds it, it waits for at most `bound` (on the
// window's thread as a wait of the window), then goes without the turn: the caller writes
// nothing then. Without a folder to lock it holds nothing, and needs nothing.
class FolderTurn {
public:
    static constexpr std::chrono::milliseconds kLongestWait{3000};

    explicit FolderTurn(const QString& folder, std::chrono::milliseconds bound = kLongestWait);
    ~FolderTurn();
    FolderTurn(const FolderTurn&) = delete;
    FolderTurn& operator=(const FolderTurn&) = delete;

    // Whether the write may go on: the turn is held, or there is no folder to take turns on.
    bool taken() const { return m_error == 0; }
    // Why not: EWOULDBLOCK when another still held the turn at the bound, else the errno.
    int error() const { return m_error; }

private:
    int m_handle;
    int m_error = 0;
};

// A descriptor of the folder itself (O_PATH): it names the folder for calls relative to it and
// reads nothing. -1 when it cannot be had. The caller closes it.
int OpenFolderHandle(const QString& folder);

// A descriptor of an open file, closed as this goes.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(int fd) : m_fd(fd) {}
    ~FileHandle();
    FileHandle(FileHandle&& other) noexcept;
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// Opens the program's own lock file `path`, for a lock (flock) on the descriptor: made with mode
// 0600 when missing and `make`, else a missing file fails (ENOENT). Never through a link
// (ELOOP), nor a file with other names (EMLINK), nor a folder (EISDIR); a file this process has
// open already is `held` (a lock of this process's own has it, or it is the session under
// another name), judged through the descriptor, which is then kept open until the holder's is
// closed, since its close would drop every lock the process holds on the file.
std::optional<GateFailure> OpenLockFile(const QString& path, bool make, FileHandle& handle);
// Whether `path` names the very file open as `handle`: a lock taken on a file whose name a
// releasing holder removed meanwhile keeps no one else out.
bool NamesOpenFile(const QString& path, const FileHandle& handle);
// Removes the name `path` of the lock file open as `handle`, while its lock is still held, when
// the name still names that file; a name that names another file now stays.
std::optional<GateFailure> RemoveLockFileName(const QString& path, const FileHandle& handle);

// Which outputs of a child process are thrown away.
enum class ProcessOutputs { Errors, All };
// Sends the child's `outputs` to the null device, before it starts: what it says there fills no
// pipe and reaches no file.
void DiscardProcessOutput(QProcess& process, ProcessOutputs outputs);

// Qt's own settings of this user (the state Qt's file dialog keeps) are read and written nowhere:
// nothing is read, and a write fails before it reaches a file or the disk.
void KeepNoQtSettings();

} // namespace tally
