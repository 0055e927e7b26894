/*
 * Turns now() into seconds since midnight, so 01:00:00.250 gives 3600.25, and takes steadyMs from
 * a monotonic timer instead.
 */
#include "platform/Clock.h"

#include <QDeadlineTimer>

namespace tally {

double Clock::secondsSinceMidnight() const {
    const QTime t = now().time();
    return t.msecsSinceStartOfDay() / 1000.0;
}

qint64 Clock::steadyMs() const {
    return QDeadlineTimer::current(Qt::PreciseTimer).deadline();
}

Clock& Clock::fallback() {
    static SystemClock system;
    return system;
}

} // namespace tally
