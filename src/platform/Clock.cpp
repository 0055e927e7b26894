#include "platform/Clock.h"

namespace tally {

namespace {
const SystemClock systemClock;
const Clock* installedClock = nullptr;
} // namespace

double Clock::secondsSinceMidnight() const {
    const QTime t = now().time();
    return t.msecsSinceStartOfDay() / 1000.0;
}

const Clock& Clock::current() {
    return installedClock ? *installedClock : systemClock;
}

void Clock::install(const Clock* clock) {
    installedClock = clock;
}

} // namespace tally
