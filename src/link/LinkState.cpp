/*
 * Defines the link's shared state and registers its reset.
 */
#include "link/LinkState.h"

namespace tally {

LinkState StationLink;

namespace {
const ProcessState::Registration registration([] { StationLink.reset(); });
} // namespace

} // namespace tally
