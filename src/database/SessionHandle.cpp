#include "database/SessionHandle.h"

namespace tally {

SessionHandle Session;

namespace {
const ProcessState::Registration registration([] { Session.reset(); });
} // namespace

} // namespace tally
