#pragma once

#include "platform/db/Database.h"

#include <QString>

namespace tally {

// Which session's tables the base station this copy of the program drives holds: the session
// whose tables this copy loaded there last, by the session's identity (its first app session's
// GUID, else its file). Kept in the program's settings, one mark for each copy (the concurrent
// instance drives a base station of its own), so that it outlives a kill and a restart and is
// the same whichever session is open. A command a session owes the base station was made for
// that session's tables: sent while another session's are held, it would change those.
class StationSessionMark {
public:
    // The base station is being loaded with tables of `session`. A mark that cannot be written
    // is said in the error log, and the load goes on.
    static void loading(db::Database& session);
    // Whether this copy loaded another session's tables onto the base station after the last
    // load of `session`'s; false when no load was marked.
    static bool holdsAnother(db::Database& session);

    // The session's identity as the mark holds it.
    static QString identityOf(db::Database& session);
};

} // namespace tally
