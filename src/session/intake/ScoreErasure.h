#pragma once

// Taking a result back: a player erases it at the table (a result-erased record), or the
// director deletes rows of the received-results list. Either way the result row in
// ReceivedData is answered by an erasure entry (a copy with Erased = -1 and the remark "Result
// erased") or, when asked, deleted, after which the board's older row counts again.

#include "session/ReceivedResults.h"
#include "session/intake/IntakeRecord.h"

#include <cstdint>
#include <optional>

namespace tally {

// The step number of result-erased records.
constexpr int16_t kResultErasedStep = 3;

// A row of ReceivedData with its ID.
struct StoredResult {
    int32_t id = 0;
    ReceivedResult result;
};

// The newest row (highest ID) of the board at the table, whatever its Erased value; its
// Declarer names the matrix cell to empty. None when the board has no row there.
std::optional<StoredResult> FindResultDeclarer(SectionId section, int16_t table, int16_t round,
                                               int16_t board);

// What an erasure did to the database: the row it answered, and the ID of its erasure entry
// (0 when the row was deleted).
struct ScoreErasure {
    StoredResult erased;
    bool deleted = false;
    int32_t entryId = 0;
    ReceivedResult entry;
};

// Deletes the row, or stores its erasure entry through StoreReceivedResult, dated now. Errors
// reach the caller.
ScoreErasure EraseScoreInDatabase(const StoredResult& row, bool deleteRow);
// What follows in the windows: the list row removed or the entry's row added.
void ListScoreErasure(const ScoreErasure& erasure);
// The line of the program log.
void LogScoreErasure(const ScoreErasure& erasure);
// Both, one after the other.
void ShowScoreErasure(const ScoreErasure& erasure);
// Both, one after the other.
void EraseScore(const StoredResult& row, bool deleteRow);

// A result-erased record: the board's newest row at the table is erased (deleted with the
// setting EraseRecords) and its matrix cell emptied after the commit; a board without a row, or
// whose newest row is already an erasure entry, is left as it is. Either way the record's
// transaction renews the results stamp, and the pass checks the board.
RecordOutcome HandleResultErasedRecord(const IntakeRecord& record);

// Erases every selected row of the received-results list: first in the session, all rows in one
// transaction together with the erasures they owe the base station, then in the base station
// (command 17, when it is connected), the session's erasure standing whatever the base station
// answered; deleted when `deleteRows` or the setting EraseRecords says so. An erasure the base
// station does not answer stays owed (OwedStationCommands), is reported, and is sent again later.
// A list row whose ID is no longer in ReceivedData gets a report line and nothing else is erased
// for it. The report is shown at the end. Errors reach the caller; one that refuses the
// transaction (another program's lock) leaves the session and the base station as they were.
void DeleteSelectedScores(bool deleteRows);

} // namespace tally
