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
// The folder of the locks and sockets of this user's running copies: a folder of this user's
// own that no one else can write in, checked each time. $XDG_RUNTIME_DIR when it is such a
// folder; else "tallymaker-<uid>" in the temporary folder, made private to this user (mode 0700)
// when it is missing. Where neither is safe, `path` is empty and `problem` says why.
struct RuntimeFolder {
    QString path;
    QString problem;
    bool usable() const { return !path.isEmpty(); }
};
RuntimeFolder RuntimeLockFolder();

} // namespace tally
