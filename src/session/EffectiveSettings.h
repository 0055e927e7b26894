#pragma once

#include "session/SectionKeys.h"

#include <cstdint>

namespace tally {

// Session-level options where the session database has a say: the scoring program's optional
// Settings table replaces this computer's setting unless OverrideDbSettings keeps it (and this
// computer does not follow the database anyway), and the session's two movement flags.

// ShowPlayerNames (0 none, 1 each round, 2 first round only), replaced by TM2ShowPlayerNames of
// the first Settings row. Reads the database whether or not the open has finished; an empty
// field raises 94.
int16_t GetEffectiveShowPlayerNames();

// MemberNumberEachRound, replaced while a session is open by TM2NumberEntryEachRound of the
// section's Settings row (the first row when the section has none). An empty field raises 94.
bool GetEffectiveNumberEntryEachRound(SectionId section);

// The flag in the first Session row (by ID); false when the field or the row is missing, or
// the field holds anything but true. A session database without a Session table raises 3265.
bool GetPairsMoveAcrossField();
bool GetEWReturnHome();

// Starts the director-call sound, "Sounds/TDcall.wav" in the program folder; a missing file is
// one error-log line.
void PlayTDCallSound();

} // namespace tally
