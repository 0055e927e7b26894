#include "database/SessionHandle.h"

#include "platform/ProcessState.h"

namespace tally {

SessionHandle Session;

namespace {
const ProcessState::Registration registration([] { Session.reset(); });
} // namespace

void SessionHandle::reset() {
    *this = SessionHandle();
}

} // namespace tally
