#include "platform/Clock.h"

namespace tally {

double Clock::secondsSinceMidnight() const {
    const QTime t = now().time();
    return t.msecsSinceStartOfDay() / 1000.0;
}

Clock& Clock::fallback() {
    static SystemClock system;
    return system;
}

} // namespace tally
