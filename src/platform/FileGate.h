#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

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

// Appends `bytes` at the end of a file that is the user's alone (a log): made with mode 0600
// when missing, narrowed to it when an earlier version left it open to others. Each write goes
// to the end, so lines of another process writing the same file are kept. Never through a link.
std::optional<GateFailure> AppendToPrivateFile(const QString& path, const QByteArray& bytes);

// Writes `bytes` to a new file of the user's alone (mode 0600), replacing a file of that name,
// and flushes it to the disk. Never through a link. For a file made under a name of its own and
// then linked or renamed into place.
std::optional<GateFailure> WriteNewPrivateFile(const QString& path, const QByteArray& bytes);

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

// Removes a folder with everything in it, opening up folders without write permission first.
// A link inside goes itself, never what it names; a folder named by a link is refused (ELOOP).
std::optional<GateFailure> RemoveFolderTree(const QString& folder);

// A descriptor of the folder itself (O_PATH): it names the folder for calls relative to it and
// reads nothing. -1 when it cannot be had. The caller closes it.
int OpenFolderHandle(const QString& folder);

} // namespace tally
