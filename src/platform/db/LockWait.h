#pragma once

// A statement on the window's thread that meets another program's write lock on its file (the
// scoring program writing the session) does not wait in the engine, where the window would stand
// still: it waits as a wait of the window (WaitKind::SessionLock), which paints and fires the
// timers but keeps the main loop's ticks and the director's input for its end, for a short,
// bounded time, and shows the wait meanwhile. A lock that outlasts it fails the statement with
// 3218 (Locked), which the director is told as such. Other threads wait in the engine, as long as
// the connection's lock wait (OpenOptions::busyTimeoutMs, LockWaitLimit).

#include "platform/Installable.h"

#include <QtGlobal>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace tally::db {

// How the window shows that it waits for another program's write lock. The window's side
// installs the status line's text; by default only the wait pointer shows it.
class LockWaitShowing : public Installable<LockWaitShowing> {
public:
    virtual ~LockWaitShowing() = default;
    virtual void shown() = 0;
    virtual void hidden() = 0;

    static LockWaitShowing& fallback();
};

// Shows the wait for as long as it lives.
class LockWaitShown {
public:
    explicit LockWaitShown(LockWaitShowing& showing = LockWaitShowing::current())
        : m_showing(showing) {
        m_showing.shown();
    }
    ~LockWaitShown() { m_showing.hidden(); }
    LockWaitShown(const LockWaitShown&) = delete;
    LockWaitShown& operator=(const LockWaitShown&) = delete;

private:
    LockWaitShowing& m_showing;
};

// While it lives, a statement on the window's thread waits for another program's write lock for
// the whole of its connection's lock wait, not only for kWindowLockWaitMs: the opening of a
// session, which reads no results yet, and where another instance's upgrade of the same new file
// holds the lock for longer than a moment. The window still paints and its timers fire.
class WholeLockWait {
public:
    WholeLockWait();
    ~WholeLockWait();
    WholeLockWait(const WholeLockWait&) = delete;
    WholeLockWait& operator=(const WholeLockWait&) = delete;

private:
    const bool m_before;
};

namespace detail {

// The longest a statement on the window's thread waits for another program's write lock: short
// enough that the base station is addressed again soon after (the main loop's ticks wait for the
// end of the wait), long enough to outwait a write of a moment.
constexpr int kWindowLockWaitMs = 1000;

// Whether a step of `statement` waits for another program's lock through the window's wait
// rather than in the engine: on the window's thread, with a wait allowed (`lockWaitMs`), for a
// first step (only that takes a lock) of a statement that writes or begins a transaction,
// outside a transaction (where trying it again is sound).
bool WaitsThroughWindow(sqlite3* db, sqlite3_stmt* statement, int lockWaitMs);

// The window's wait for a lock that a step met, for at most `lockWaitMs` (capped at
// kWindowLockWaitMs unless a WholeLockWait lives), shown while it lasts.
class WindowLockWait {
public:
    explicit WindowLockWait(int lockWaitMs);
    WindowLockWait(const WindowLockWait&) = delete;
    WindowLockWait& operator=(const WindowLockWait&) = delete;

    // Lets the window run for one slice of the wait before the next try; false, at once, once
    // the wait is over.
    bool next();

private:
    const qint64 m_endMs;
    const LockWaitShown m_shown;
};

// The wait between two tries of work that met another program's lock where the engine does not
// wait by itself (a copy of the database, page by page): on the window's thread as a
// statement's wait (WindowLockWait), elsewhere in the engine's sleep, for at most `lockWaitMs`.
class LockRetryWait {
public:
    explicit LockRetryWait(int lockWaitMs);
    LockRetryWait(const LockRetryWait&) = delete;
    LockRetryWait& operator=(const LockRetryWait&) = delete;

    // Waits one slice before the next try; false, at once, once the wait is over.
    bool next();

private:
    const qint64 m_endMs;
    std::optional<WindowLockWait> m_window;
};

} // namespace detail

} // namespace tally::db
