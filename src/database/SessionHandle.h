#pragma once

#include "database/UpdatedBoards.h"
#include "platform/ProcessState.h"
#include "platform/db/Database.h"

#include <cstdint>
#include <memory>

namespace tally {

// The session database handle and what the session database layer keeps with it, for the
// whole process. Owner of every value: the open and the close of the session database
// (SessionOpen.h), the only writers; every other part of the program reads these. reset()
// gives every value what a fresh process has.
struct SessionHandle : ResettableState<SessionHandle> {
    // The open session database (closed while none is open).
    db::Database SessionDatabase;
    // Clients.ID of this computer's name; 0 while it has no row.
    int16_t ThisClientID = 0;
    // This computer's Clients.UseTSDSettings.
    bool UseSessionSettings = false;
    // True only after every step of the open has finished.
    bool SessionOpen = false;
    // The changed boards of the open session database: made new at every open, released at
    // the close.
    std::unique_ptr<cUpdatedBoards> UpdatedBoards;
};

extern SessionHandle OpenSession;

} // namespace tally
