#pragma once

#include "session/intake/IntakeRecord.h"

#include <cstdint>

namespace tally {

// The step numbers of deal-entered and deal-erased records.
constexpr int16_t kDealEnteredStep = 11;
constexpr int16_t kDealErasedStep = 12;

// A deal entered at a table (packet protocol, 15 bytes: board, scoring group, 13 deal bytes).
// Inside the pass's transaction the board's HandRecord row of the group's lowest section is
// replaced and its HandEvaluation row deleted; the deal's app item of a published section is
// collected. Owed after the commit: the program-log line and, for a published section or when
// AnalyseNewHandrecord is on or the pass has items for the app, the evaluation (with its app
// item) and the sending of the deal back to the base station.
RecordOutcome HandleDealEnteredRecord(const IntakeRecord& record);

// A deal erased at a table (packet protocol, 2 bytes: board, scoring group): the board's
// HandRecord and HandEvaluation rows deleted, and the program-log line after the commit.
RecordOutcome HandleDealErasedRecord(const IntakeRecord& record);

} // namespace tally
