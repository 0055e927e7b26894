#pragma once

// The one door through which the session database is opened, and the one through which it is
// closed. Between the two this part owns the session handle and the changed-boards set
// (SessionHandle.h) and the settings readers' view of the file; the parts of later
// subsystems are reached through the installed SessionOpenHooks.

#include <QString>
#include <cstdint>

namespace tally {

// Opens a session database file. With an empty path the user picks the file (its folder is
// remembered as SessionFileLocation); on return the path holds the file, or stays empty when
// the user cancelled. Success shows as SessionOpen. Failures are handled inside: a damaged file
// is offered for repair, other errors are logged and may be retried step by step; when the
// user gives up no session is left open.
void ContinueSession(QString& path);

// Closes the open session database and puts the main window in its no-session state. Only
// called with a session open; errors reach the caller.
void CloseSessionDatabase();

// This computer's Clients.UseTSDSettings; false when Clients has no such field or no row for
// ThisClientID.
bool GetClientUsesSessionSettings();

// Deletes a file: 0 when it was deleted, else the number of the failure (53 not found,
// 70 permission denied, 75 other). Never raises.
int16_t DeleteFileGetError(const QString& path);

} // namespace tally
