/*
 * Defines the process-wide session handle and registers its reset with ProcessState.
 */
#include "database/SessionHandle.h"

namespace tally {

SessionHandle OpenSession;

namespace {
const ProcessState::Registration registration([] { OpenSession.reset(); });
} // namespace

} // namespace tally
