#include "session/LiveSessionState.h"

#include "platform/ProcessState.h"

namespace tally {

LiveSessionState Live;

namespace {
const ProcessState::Registration registration([] { Live.reset(); });
} // namespace

void LiveSessionState::reset() {
    *this = LiveSessionState();
}

} // namespace tally
