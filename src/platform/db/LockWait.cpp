#include "platform/db/LockWait.h"

#include "platform/Clock.h"
#include "platform/PlatformState.h"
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

class PointerOnly final : public LockWait::Display {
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

// Shows the wait for as long as it lives.
class LockWait::Shown {
public:
    Shown() : m_display(Display::current()) { m_display.shown(); }
    ~Shown() { m_display.hidden(); }
    Shown(const Shown&) = delete;
    Shown& operator=(const Shown&) = delete;

private:
    Display& m_display;
};

LockWait::Display& LockWait::Display::fallback() {
    static PointerOnly pointer;
    return pointer;
}

LockWait::Uncapped::Uncapped() {
    ++Platform.uncappedLockWaits;
}

LockWait::Uncapped::~Uncapped() {
    // A reset of the process's state meanwhile (between tests) has cleared the count.
    if (Platform.uncappedLockWaits > 0)
        --Platform.uncappedLockWaits;
}

int LockWait::windowLimitMs(int limitMs) {
    return Platform.uncappedLockWaits > 0 ? limitMs : std::min(limitMs, kWindowCapMs);
}

bool LockWait::windowWaits(sqlite3* db, sqlite3_stmt* statement, int limitMs) {
    return limitMs > 0 && !sqlite3_stmt_busy(statement) && sqlite3_get_autocommit(db) &&
           takesWriteLock(statement) && WindowWait::onWindowThread();
}

LockWait::LockWait(int limitMs)
    : m_onWindow(WindowWait::onWindowThread()),
      m_endMs(monotonicMs() + (m_onWindow ? windowLimitMs(limitMs) : limitMs)) {
    if (m_onWindow)
        m_shown = std::make_unique<Shown>();
}

LockWait::~LockWait() = default;

bool LockWait::next() {
    const qint64 left = m_endMs - monotonicMs();
    if (left <= 0)
        return false;
    const int slice = int(std::min<qint64>(left, kSliceMs));
    if (m_onWindow)
        WindowWait::timedWait(WaitKind::SessionLock, std::chrono::milliseconds(slice));
    else
        sqlite3_sleep(slice); // off the window's thread a pause holds no window
    return true;
}

} // namespace tally::db
