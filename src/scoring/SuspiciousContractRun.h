#pragma once

// The suspicious-contract run: applies the suspicious-contract test to the current results of
// one board, or of every board, in every scoring group of the open session, and stores the
// outcome in ReceivedData.SuspiciousContract (0 none, 1 flagged, 2 confirmed as valid by the
// director, which a run never changes).

#include "session/SuspiciousContractCheck.h"

#include <cstdint>

namespace tally {

// Clears the 1s of the board (0: every board), then flags the board's suspicious results in
// every group, as one transaction: a run that fails leaves every flag as it was, and its error
// reaches the caller. The settings are read once, at the start. In program mode 1 only this
// computer's tables are examined and cleared.
void CheckSuspiciousContracts(int16_t board);

// Sets the result's flag; with `keepValidated` a result holding 2 keeps it.
void SetSuspiciousContractFlag(int32_t resultId, int16_t value, bool keepValidated);

// Resets the 1s of the board (0: every board) in the tables this computer scores.
void ClearSuspiciousContractFlags(int16_t board);

// The run as the starters reach it.
class EngineSuspiciousContractCheck final : public SuspiciousContractCheck {
public:
    void check(int16_t board) override { CheckSuspiciousContracts(board); }
};

} // namespace tally
