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
// The folder of the locks that running copies hold: $XDG_RUNTIME_DIR, or the temporary folder
// where the system gives none.
QString RuntimeLockFolder();

} // namespace tally
