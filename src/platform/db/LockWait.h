#pragma once

// The lock wait: how a statement waits for another program's write lock on its file (the
// scoring program writing the session). Off the window's thread the engine waits, for as long as
// the connection's limit (OpenOptions::busyTimeoutMs, LockWait::Limit). On the window's thread
// the engine does not wait, where the window would stand still: the window waits
// (WaitKind::SessionLock), which paints and fires the timers but keeps the main loop's ticks and
// the director's input for its end, for at most kWindowCapMs unless an Uncapped scope lives, and
// shows the wait meanwhile (LockWait::Display). A lock that outlasts it fails the statement with
// 3218 (Locked), which the director is told as such (text 1713).

#include "platform/Installable.h"

#include <QtGlobal>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace tally::db {

class LockWait {
public:
    // How the window shows that it waits for another program's write lock. The window's side
    // installs the status line's text; by default only the wait pointer shows it.
    class Display : public Installable<Display> {
    public:
        virtual ~Display() = default;
        virtual void shown() = 0;
        virtual void hidden() = 0;

        static Display& fallback();
    };

    // While it lives, a statement on the database waits at most `milliseconds` for a lock that
    // another connection holds, then fails with 3218; the limit before comes back at its end.
    // Defined in Database.h.
    class Limit;

    // While it lives, a lock wait on the window's thread lasts its connection's whole limit, not
    // only kWindowCapMs: for work that reads no results meanwhile (the opening of a session,
    // where another instance's upgrade of the same new file holds the lock for longer than a
    // moment, or a save the director asked for and waits for). The window still paints and its
    // timers fire. Scopes nest; the count lives with the platform's state, which a reset clears.
    class Uncapped {
    public:
        Uncapped();
        ~Uncapped();
        Uncapped(const Uncapped&) = delete;
        Uncapped& operator=(const Uncapped&) = delete;
    };

    // The longest a lock wait on the window's thread lasts outside an Uncapped scope: short
    // enough that the base station is addressed again soon after (the main loop's ticks wait for
    // the end of the wait), long enough to outwait a write of a moment.
    static constexpr int kWindowCapMs = 1000;

    // Whether the window, not the engine, waits out a lock that a step of `statement` meets: on
    // the window's thread, with a wait allowed (`limitMs`), for a first step (only that takes a
    // lock) of a statement that writes or begins a transaction, outside a transaction (where
    // trying it again is sound).
    static bool windowWaits(sqlite3* db, sqlite3_stmt* statement, int limitMs);
    // How long a wait of `limitMs` lasts when the window's thread waits for it: capped at
    // kWindowCapMs outside an Uncapped scope.
    static int windowLimitMs(int limitMs);

    // A wait between two tries of work that met another program's lock, for at most `limitMs`:
    // on the window's thread as the window's wait (capped, shown while it lasts), elsewhere in
    // the engine's sleep.
    explicit LockWait(int limitMs);
    ~LockWait();
    LockWait(const LockWait&) = delete;
    LockWait& operator=(const LockWait&) = delete;

    // Waits one slice before the next try; false, at once, once the wait is over.
    bool next();

private:
    class Shown;

    const bool m_onWindow;
    const qint64 m_endMs;
    std::unique_ptr<Shown> m_shown;
};

} // namespace tally::db
