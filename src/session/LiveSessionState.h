#pragma once

#include "platform/ProcessState.h"
#include "session/RoundBoards.h"
#include "session/SectionTable.h"

namespace tally {

// The process-wide values of the running session's provisioning, intake and views. Each is
// written only by the owner named beside it; reset() gives every value what a fresh process
// has.
struct LiveSessionState : ResettableState<LiveSessionState> {
    // Owner: LoadSectionTable. The sections of the open session database.
    SectionTableEntries SectionTable;
    // Owner: LoadRoundBoards, and the close of the session database, which erases it. The
    // board counts of the open session.
    RoundBoardCounts RoundBoardCount;
};

extern LiveSessionState Live;

} // namespace tally
