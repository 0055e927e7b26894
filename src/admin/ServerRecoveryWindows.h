#pragma once

#include "link/ServerRecovery.h"

namespace tally {

// Runs the base-station recovery with the wait window up while the results go, counting them,
// and shows its report once the user confirmed the reset, also when the reset failed.
RecoveryOutcome RecoverServerInWindows();

} // namespace tally
