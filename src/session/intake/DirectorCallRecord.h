#pragma once

#include "session/intake/IntakeRecord.h"

#include <cstdint>

namespace tally {

// The step number of director-call records.
constexpr int16_t kDirectorCallStep = 9;

// A player called the director (packet protocol, 4 bytes, the round in b4). Nothing is stored;
// after the commit: the program-log line, the sound, the call on top of the director-call list,
// with the setting PagingSystem one message per pager of the section (or one error-log line
// when no transmitter was found or no pager serves the section), and the app item when the
// section is published in the app.
RecordOutcome HandleDirectorCallRecord(const IntakeRecord& record);

} // namespace tally
