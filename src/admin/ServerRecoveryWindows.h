#pragma once

#include "link/ServerRecovery.h"

namespace tally {

// Runs the base-station recovery with the wait window up while the results go, counting them,
// and shows its report once the base station was reset.
RecoveryOutcome RecoverServerInWindows();

} // namespace tally
