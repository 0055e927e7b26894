/*
 * Defines the shared Platform value and registers its reset with ProcessState.
 */
#include "platform/PlatformState.h"

namespace tally {

PlatformState Platform;

namespace {
const ProcessState::Registration registration([] { Platform.reset(); });
} // namespace

} // namespace tally
