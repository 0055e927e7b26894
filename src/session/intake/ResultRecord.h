#pragma once

#include "session/intake/IntakeRecord.h"

#include <cstdint>

namespace tally {

// The step number of result records.
constexpr int16_t kResultStep = 4;

// A result confirmed at a table: byte protocol, 9 or 10 bytes; packet protocol, 12 bytes. The
// contract, result and lead bytes are read for the base station's server type. A result whose
// contract is entered but whose outcome is not (result byte 15 with a contract; in the byte
// protocol only for server types 1, 3 and 4) goes to IntermediateData, every other one to
// ReceivedData, marked ExternalUpdate when it carries the restore mark (packet protocol) and
// AutoRestoreScores is on.
//
// Inside the pass's transaction it stores the row and renews the results stamp; a section code that no section has, or a
// table beyond 1 to 4095, fails the record before anything is stored. After the commit, for a
// result: the program log line, the list row when the results filter lets it through, the
// matrix cell, all with the new row's own ID, the table's play state starts a new board, the
// pass's changed boards and app item, and the changed-boards set of the session. For an
// intermediate result: the log line, the play state and the pass's changed boards.
RecordOutcome HandleResultRecord(const IntakeRecord& record);

} // namespace tally
