#include "link/LinkState.h"

namespace tally {

LinkState Link;

namespace {
const ProcessState::Registration registration([] { Link.reset(); });
} // namespace

} // namespace tally
