#pragma once

#include "link/Bytes.h"
#include "platform/ProcessState.h"
#include "session/RefusalLedger.h"
#include "session/RoundBoards.h"
#include "session/SectionTable.h"
#include "session/TablePlayState.h"

#include <QString>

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

    // Owner: SetServerReadStatus. Results are being read from the base station; the main loop
    // runs a read pass only while it is true.
    bool DataRetrievalActive = false;
    // Owners: the read pass, which sets it when a pass ends on a failed exchange or corrupt data,
    // and the main loop, which sets it when the base station is lost while reading and clears it
    // when it switches reading on again after a reconnect.
    bool ResumeRetrievalAfterReconnect = false;
    // Owner: the read pass sets it when it queued results for the app server; the rankings
    // publication clears it once it uploaded them again.
    bool RankingsDirty = false;
    // Owner: the read pass. Where each record the session file refused stands with the
    // director (asked, declined, unanswered), and the condition of the file last told.
    RefusalLedger Refusals;
    // Owner: the player-number records. The player lookup database's failure was told to the
    // director; told again only after a name was looked up.
    bool PlayerLookupFailureTold = false;
    // Owner: SendOwedStationCommands. The identity of the session whose owed commands were told
    // to the director as kept, because the base station holds another session's tables; cleared
    // once they are sent, so that a later such hold is told again.
    QString OwedCommandsKeptToldFor;
    // Owner: the read pass. The pending marker of a record acknowledged whose clearing failed:
    // the next pass clears it before it reads anything, so that an identical record behind it
    // (a second call of the same table and round) is not taken for the one acknowledged.
    Bytes UnclearedMarker;
};

extern LiveSessionState RunningSession;

} // namespace tally
