#pragma once

#include "platform/db/Database.h"

#include <cstdint>

namespace tally {

// The session database handle, for the whole process. Opening and closing the session
// database are the only writers; every other part of the program reads these.
inline db::Database SessionDatabase;    // the open session database (closed while none is open)
inline int16_t ThisClientID = 0;        // Clients.ID of this computer's name; 0 while it has no row
inline bool UseSessionSettings = false; // this computer's Clients.UseTSDSettings
inline bool SessionOpen = false;        // true only after every step of the open has finished

} // namespace tally
