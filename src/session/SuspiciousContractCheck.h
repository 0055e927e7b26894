#pragma once

// The suspicious-contract check as its starters ask for it: "Check now", the automatic check
// after a read pass and the check after a saved correction. The scoring subsystem installs the
// real check at start-up; until then nothing is checked.

#include "platform/Installable.h"

#include <cstdint>

namespace tally {

class SuspiciousContractCheck : public Installable<SuspiciousContractCheck> {
public:
    virtual ~SuspiciousContractCheck() = default;
    // Flags the suspicious results of one board in every group (0: every board). A failure
    // reaches the caller, and the flags stay as they were before the check.
    virtual void check(int16_t board) = 0;

    static SuspiciousContractCheck& fallback();
};

} // namespace tally
