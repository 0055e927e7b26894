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
    // The identity of the session whose tables the base station holds; empty when no load was
    // marked.
    static QString holder();
    // Whether the base station holds the tables of a session other than `session`, loaded since
    // the base station held `madeFor`'s (the holder when `session` made its commands): they were
    // made for tables that are no longer there.
    static bool loadedSince(db::Database& session, const QString& madeFor);

    // The session's identity as the mark holds it.
    static QString identityOf(db::Database& session);
};

} // namespace tally
