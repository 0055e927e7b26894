#pragma once

// Two corrections of the movement that the scoring program wrote, made before the base station
// is loaded, and small tests on the session's results. All work on SessionDatabase.

#include <QString>

namespace tally {

// True when ReceivedData holds any row (erased and replaced ones count) of a table this
// computer serves: every table in program mode 0, else those of ThisClientID. Database errors
// reach the caller.
bool HasReceivedResults();

// For every two-winner section whose north-south pairs mostly (70 % or more) sit at their own
// table numbers in round 1, stores the most frequent offset between the north-south and
// east-west pair numbers of round 1 as Section.EWMoveBeforePlay, provided the east-west pairs
// are numbered in the north-south range. A section it cannot work out (no round-1 rows, an
// offset beyond 4095) gets one error-log line and is left as it is; the others go on.
void CalculateEWMoveBeforePlay();

// Fills the pair that sits out in round 1 into the section's empty round-1 row: the lowest pair
// that plays round 2 but not round 1 (in a two-winner section looked for among the north-south
// pairs first, then the east-west ones). Writes one program-log line per section. A section
// whose rounds 1 and 2 give nothing to compare is "no sitout found"; database errors reach the
// caller.
void AnalyseSitouts();

// "PASS" (exactly), or a contract whose level at its start is 1 to 7.
bool IsValidContractLevel(const QString& contract);
// An adjusted score: no contract and one of the nine percentage remarks ("40%-60%"...).
bool IsAdjustedScoreResult(const QString& contract, const QString& remarks);

} // namespace tally
