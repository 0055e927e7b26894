/*
 * Defines the one session state object and registers its reset.
 */
#include "session/LiveSessionState.h"

namespace tally {

LiveSessionState RunningSession;

namespace {
const ProcessState::Registration registration([] { RunningSession.reset(); });
} // namespace

} // namespace tally
