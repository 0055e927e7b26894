#include "platform/db/LockWait.h"

#include "platform/Clock.h"
#include "platform/WindowWait.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <sqlite3.h>

namespace tally::db {

namespace {

// Between two tries the window runs for this long: one try costs microseconds, and the window
// answers within a slice.
constexpr int kSliceMs = 20;

class PointerOnly final : public LockWaitShowing {
public:
    void shown() override {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    void hidden() override {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            QGuiApplication::restoreOverrideCursor();
    }
};

qint64 monotonicMs() {
    return Clock::current().steadyMs();
}

// A statement that writes, or begins a transaction (which the engine counts as read-only): only
// such a statement meets another connection's write lock, as readers never wait in the file's
// log mode.
bool takesWriteLock(sqlite3_stmt* statement) {
    return !sqlite3_stmt_readonly(statement) || qstrnicmp(sqlite3_sql(statement), "BEGIN", 5) == 0;
}

} // namespace

LockWaitShowing& LockWaitShowing::fallback() {
    static PointerOnly pointer;
    return pointer;
}

namespace {

// Used on the window's thread only.
bool wholeLockWait = false;

} // namespace

WholeLockWait::WholeLockWait() : m_before(wholeLockWait) { wholeLockWait = true; }

WholeLockWait::~WholeLockWait() { wholeLockWait = m_before; }

namespace detail {

bool WaitsThroughWindow(sqlite3* db, sqlite3_stmt* statement, int lockWaitMs) {
    return lockWaitMs > 0 && !sqlite3_stmt_busy(statement) && sqlite3_get_autocommit(db) &&
           takesWriteLock(statement) && WindowWait::onWindowThread();
}

WindowLockWait::WindowLockWait(int lockWaitMs)
    : m_endMs(monotonicMs() +
              (wholeLockWait ? lockWaitMs : std::min(lockWaitMs, kWindowLockWaitMs))) {}

bool WindowLockWait::next() {
    const qint64 left = m_endMs - monotonicMs();
    if (left <= 0)
        return false;
    WindowWait::timedWait(WaitKind::SessionLock,
                          std::chrono::milliseconds(std::min<qint64>(left, kSliceMs)));
    return true;
}

LockRetryWait::LockRetryWait(int lockWaitMs) : m_endMs(monotonicMs() + lockWaitMs) {
    if (WindowWait::onWindowThread())
        m_window.emplace(lockWaitMs);
}

bool LockRetryWait::next() {
    if (m_window)
        return m_window->next();
    const qint64 left = m_endMs - monotonicMs();
    if (left <= 0)
        return false;
    // Off the window's thread a pause holds no window.
    sqlite3_sleep(int(std::min<qint64>(left, kSliceMs)));
    return true;
}

} // namespace detail

} // namespace tally::db
