#include "session/LiveSessionState.h"

namespace tally {

LiveSessionState Live;

namespace {
const ProcessState::Registration registration([] { Live.reset(); });
} // namespace

} // namespace tally
