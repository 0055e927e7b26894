#pragma once

#include <QSet>
#include <QString>
#include <QTimer>

namespace tally {

// Keeps every lock this process holds where the copies of this user meet (the single-copy lock,
// the serial ports', the concurrent instance's): once a second each is looked at and, when a
// cleaner removed its file or the whole folder, taken again where a copy started now looks for
// it, in the folder judged as the start-up judges it (RunningHold::keepEvery). A lock taken again
// is one error-log line; one that cannot be is said once in a box with why.
class LockKeeping {
public:
    static constexpr int kCheckMs = 1000;

    LockKeeping();
    LockKeeping(const LockKeeping&) = delete;
    LockKeeping& operator=(const LockKeeping&) = delete;

    // The timer's tick: every lock looked at once.
    void check();

private:
    QTimer m_timer;
    QSet<QString> m_said; // what was said of locks that cannot be kept
};

} // namespace tally
