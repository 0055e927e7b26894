#pragma once

#include "session/intake/IntakeRecord.h"

#include <cstdint>

namespace tally {

// The step number of log-on and log-off records.
constexpr int16_t kLogOnOffStep = 1;

// Tables.LogOnOff as the records write it.
namespace TableLogState {
constexpr int16_t LoggedOn = 1;
constexpr int16_t LoggedOff = 2;
} // namespace TableLogState

// A terminal logged on or off: byte protocol, 2 bytes, bit 7 of b2 set for a log-off; packet
// protocol, 3 bytes, kind nibble 1 for a log-off and 0 for a log-on. Inside the pass's
// transaction it writes the table's Tables.LogOnOff and, when the main window lists the table,
// recomputes the session status. After the commit: the program log line, the pictures in the
// tables lists (where they have the table) and the pass's SessionFinished. A failed record is
// never kept queued.
RecordOutcome HandleLogOnOffRecord(const IntakeRecord& record);

// A log-on or log-off record that logs its table off.
bool IsLogOffRecord(const IntakeRecord& record);

} // namespace tally
