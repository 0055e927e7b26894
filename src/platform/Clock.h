#pragma once

#include <QDateTime>

namespace tally {

// The one source of the current date and time. Tests install a clock they set themselves.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;

    // Seconds since midnight of now(), with its fraction (the system timer's reading).
    double secondsSinceMidnight() const;

    static const Clock& current();
    // Installs a clock for the whole process; nullptr restores the system clock.
    static void install(const Clock* clock);
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

} // namespace tally
