/*
 * Gives the starters an object whose check() returns at once, so they need not test whether one is
 * installed.
 */
#include "session/SuspiciousContractCheck.h"

namespace tally {

namespace {

class NoSuspiciousContractCheck final : public SuspiciousContractCheck {
public:
    void check(int16_t) override {}
};

} // namespace

SuspiciousContractCheck& SuspiciousContractCheck::fallback() {
    static NoSuspiciousContractCheck none;
    return none;
}

} // namespace tally
