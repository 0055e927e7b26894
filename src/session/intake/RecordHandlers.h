#pragma once

#include "session/intake/IntakeRecord.h"
#include "session/intake/RecordKind.h"

namespace tally {

using RecordHandler = RecordOutcome (*)(const IntakeRecord&);

// The handler that stores records of the kind; none for the kinds that are only acknowledged.
RecordHandler HandlerOf(RecordKind kind);

} // namespace tally
