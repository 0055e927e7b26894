#include "platform/PlatformState.h"

#include "platform/ProcessState.h"

namespace tally {

PlatformState Platform;

namespace {
const ProcessState::Registration registration([] { Platform.reset(); });
} // namespace

void PlatformState::reset() {
    *this = PlatformState();
}

} // namespace tally
