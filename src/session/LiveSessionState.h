#pragma once

#include "platform/ProcessState.h"
#include "session/RoundBoards.h"
#include "session/SectionTable.h"
#include "session/TablePlayState.h"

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
    // Owner: the bidding-and-play records; the result records clear NextItem; the open of a
    // session database clears it all, so that no table of the new session goes on with the
    // round and board of a table of the old one.
    TablePlayStates TablePlayState;
    // Owner: the start of the concurrent instance (application shell). This process has started
    // a partner instance; the results it stores are marked for the partner.
    bool ConcurrentInstanceStarted = false;
};

extern LiveSessionState Live;

} // namespace tally
