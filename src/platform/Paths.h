#pragma once

#include <QString>

namespace tally {

// Joins a folder and a name written the Windows way ("\ErrLog.log", "Reports\x.rpt"):
// backslashes become slashes and exactly one separator stands between the two.
QString JoinPath(const QString& folder, const QString& name);

// The folders of this user's files; created by the callers that need them.
QString UserConfigFolder(); // $XDG_CONFIG_HOME/Tallymaker Control
QString UserDataRoot();     // $XDG_DATA_HOME (the local application-data folder)
QString ProgramFolder();    // the folder of the running program (resources beside it)
// The program's data folder ("Tallymaker Control" in the user's data home), made when missing;
// a data home made with it is for the owner alone. Raises error 76 naming the folder when it
// cannot be made.
QString DataFolder();
// The data folder's name, whether or not it is there or can be made.
QString DataFolderName();
// The data folder when it is this user's alone; empty when there is none such (none can be
// made, or others may write in it), which is said once in a box (SayFolderNotUsed).
QString OwnDataFolder();
// Where the program keeps `path`, a file or a folder that it keeps in its data folder by default
// (the terminal profiles, the pager list, the live-ranking page, the player lookup database):
// there, when the data folder is this user's alone; without one (said once in a box), at the
// same place in a folder of this run's own, for this user alone, in the temporary folder, which
// goes with what it holds as the program ends. A path outside the data folder is the director's
// choice and is given back as it is. Raises error 76 naming the data folder when there is no
// folder of this run's own either.
QString KeptPlace(const QString& path);
// Whether `path` lies in the folder of this run's own (KeptPlace): lost when the program ends.
bool KeptForThisRunOnly(const QString& path);
// Why `folder` is not this user's alone: not an absolute path, a symbolic link, another user's,
// one anyone may write in (sticky or not), one whose group may write in it and has a member
// besides this user (a group of this user's own does not count), or one on a way others can
// change (a folder above it of another user's, or one others may write in without the sticky
// bit). Empty when it is. The program keeps its stores and its logs only in such a folder.
QString OwnFolderProblem(const QString& folder);
// What goes without a folder the program refuses.
enum class FolderUse {
    DataFiles, // the data folder: the logs, the stores of uploads, dead letters and calls, and
               // the files kept there by default (KeptPlace)
    Meeting,   // the run folder: the single-copy check, the port locks, the pager's sharing
    Settings,  // the settings folder: every settings save
};
// The words that say `problem` (which names the folder and why) and what goes without it.
QString FolderNotUsedText(const QString& problem, FolderUse use);
// Says once, in a box that nothing waits for (NoticeFromAnyThread), that the folder `problem`
// names is not used, why, and what goes without it.
void SayFolderNotUsed(const QString& problem, FolderUse use);

// The data folder's private "run" folder: the locks and sockets of this user's running copies,
// where they meet, and the program's scratch folders (ScratchFolder.h). "run" in the program's
// data folder, made when missing and kept at mode 0700, the one place that every
// environment of the user (a desktop login, su, sudo -u, ssh, cron) finds alike; a runtime
// folder given by the environment is not, since each of those has its own or none. Checked each
// time: a folder of this user's own that no one else can write in, on a way no one else can
// change. Where it is not one, `path` is empty and `problem` says why.
struct RunFolder {
    QString path;
    QString problem;
    bool usable() const { return !path.isEmpty(); }
};
RunFolder PrivateRunFolder();
// The folder `folder` for this user alone, made (mode 0700) when missing, and judged as the
// folder of the locks is: `problem` says why it is not one.
RunFolder PrivateFolder(const QString& folder);
// The lock that one running copy of the program (not the concurrent instance) holds, in
// `folder`; empty when the folder is not usable.
QString SingleCopyLockPath(const RunFolder& folder);

} // namespace tally
