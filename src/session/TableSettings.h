#pragma once

#include "link/Bytes.h"
#include "session/SectionKeys.h"

namespace tally {

// The terminal settings of a section's tables as command 12 carries them: 10 bytes for a base
// station of server type 4, 4 bytes for every other type (the recorder, type 2, with a layout
// of its own). Each of the 44 options is this computer's setting, replaced by the session
// database's Settings table where its options apply: the section's row, else the first row.
// An empty Settings field keeps this computer's value. A value that does not fit its bit field
// (a negative one, a power-off time above 127 for type 4 or above 255, a verification time
// above 7, a number-validation rule above 15, a score perspective above 1) is sent as the
// nearest value that fits, with one error-log line. resetTerminal makes the terminal reset;
// scoringProgramFlag is the flag that only the scoring program's requests change. Database
// errors reach the caller; so does a section beyond 1 to 78 for type 4 (9).
Bytes BuildTableSettings(SectionId section, bool resetTerminal, bool scoringProgramFlag,
                         int serverType);
// The same for the connected base station's type.
Bytes BuildTableSettings(SectionId section, bool resetTerminal, bool scoringProgramFlag);

} // namespace tally
