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

    // Used while none is installed: the system clock.
    static Clock& fallback();
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

} // namespace tally
