#pragma once

#include "platform/Installable.h"

#include <QDateTime>

namespace tally {

// The one source of the current date and time. Tests install a clock they set themselves.
class Clock : public Installable<Clock> {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;

    // Seconds since midnight of now(), with its fraction (the system timer's reading).
    double secondsSinceMidnight() const;
    // Milliseconds on a clock that only goes forward, for the length of a wait: the system's
    // monotonic clock, which a wall clock set back or forward does not move.
    virtual qint64 steadyMs() const;

    // Used while none is installed: the system clock.
    static Clock& fallback();
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

} // namespace tally
