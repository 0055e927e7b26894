#pragma once

#include "platform/Clock.h"

#include <QDateTime>

namespace tmtest {

// The program's clock, installed for as long as it lives, whose monotonic reading the test moves
// on: the system's own plus what the test added, so that a wait measured by it ends once the test
// has moved it past the wait's bound, without the test sleeping, while time the thread is held
// still counts. Its date and time are those of the clock it replaces.
class DrivenClock final : public tally::Clock {
public:
    DrivenClock() : m_replaced(tally::Clock::current()), m_installed(*this) {}
    QDateTime now() const override { return m_replaced.now(); }
    qint64 steadyMs() const override { return tally::Clock::steadyMs() + m_addedMs; }
    void advanceMs(qint64 ms) { m_addedMs += ms; }

private:
    tally::Clock& m_replaced;
    qint64 m_addedMs = 0;
    const tally::Clock::ScopedInstall m_installed;
};

} // namespace tmtest
