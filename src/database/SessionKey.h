#pragma once

#include "platform/db/Database.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace tally {

// Who a session database is, for what the program keeps about it outside the file (the uploads
// waiting for the app server, the director calls and their pages): its file, and the GUIDs of
// its app sessions. The first of them is the session's identity: the scoring program writes it
// into the file (or the open does, for a session that has none), and it stays the same whatever
// the database engine or a repair's compaction (a new file renamed into place) does to the
// file, moves with the file to another folder, and comes back with a copy restored over it,
// while the next session written at the same path gets a new one. The file's inode and creation
// time would do neither: both change with the compaction and the restore, and a file written
// over the old one keeps them.
struct SessionKey {
    QString file;
    QStringList guids; // Session.GUID in the order of Session.ID

    // The GUID of the first app session; empty when the file has none.
    QString identity() const { return guids.value(0); }
};

// The key of an open session database: its file as it was opened, and its GUIDs (none when it
// has no Session table). Raises what reading the file raises.
SessionKey SessionKeyOf(db::Database& session);

// The path a session file is kept under: its real path as the file system spells it (a symbolic
// link resolved; two names that differ in case only are two files), or its absolute path when
// it is gone.
QString SessionKeyPath(const QString& file);

// The identity of the session file at the path, opened for the look; nothing when it cannot be
// read as a session (then it is not known whose it is). Never to be used on the open session's
// own file: closing a second descriptor of it would drop the process's locks on it.
std::optional<QString> SessionIdentityOfFile(const QString& path);

} // namespace tally
