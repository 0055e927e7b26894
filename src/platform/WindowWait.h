#pragma once

#include "platform/LongStep.h"

#include <QEventLoop>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLocalSocket;
class QProcess;

namespace tally {

// Every kind of wait the program does on the window's thread. A new kind is added here and in
// the table of WindowWait.cpp, and nowhere else.
enum class WaitKind {
    StationSearch,     // the search for the base station
    StationReply,      // the base station's reply to a command
    AppLinkStart,      // the app-server link program starting
    AppLinkEnd,        // the app-server link program ending
    AppCall,           // an answer of the app server
    PagerHandOver,     // the connection to the copy that holds the pager transmitter
    SoundEnd,          // a sound player told to stop
    MovementRowsPause, // the pause for a table without movement rows while tables load
    ReadPass,          // the read pass between two records
    TableLoading,      // the texts shown while tables are loaded
    MovementUpdate,    // an update of the tables' movement
    TerminalFirmware,  // a firmware image written to a terminal
    Tm2Firmware,       // a firmware image sent to a second-generation terminal
    StatusLine,        // the status line's progress bar shown
    LanguageChoice,    // the language chooser closing
    DealAnalysis,      // the analysis of the hand records
    HandRecordSending, // the hand records analysed while they are sent
    PrinterList,       // the print system's list of printers
    PrintJob,          // a finished document handed to the print server
    SessionLock,       // a statement waiting for another program's write lock (db/LockWait.h)
    DiskSync,          // a file made durable (DiskIo.h)
    SettingsTurn,      // a settings write waiting for another program's turn (FileLock.h)
};

// Holds a wait on the window's thread: while it is held, a LongStep is under way, so that any
// close (by the director, the scoring program, the end of the session or a signal) and, but in
// a wait for the app server, the main loop's ticks are kept and run once after it. Every nested
// wait of the program goes through here, so no wait can let that work in by being written without
// the guard.
//
// What a wait delivers: painting, and what ends the wait (its own bound, the word that its work
// elsewhere has ended, its device, the 10 s notice, the termination signals, which only keep a
// close). The timers and the program's calls for later (later()) are held back and delivered
// again, in the order they came, once no wait holds them: from the main loop, or from the next
// wait that lets them in. So no timer's work runs inside another's wait, where it could meet
// what that wait holds (a connection whose sync is under way). Only the app server's answer and
// the firmware dialogs' waits let them in (holdsBack()): the first is a wait of many seconds in
// which the base station is read, the others are dialogs the director works in.
class WindowWait {
public:
    explicit WindowWait(WaitKind kind);
    ~WindowWait();
    WindowWait(const WindowWait&) = delete;
    WindowWait& operator=(const WindowWait&) = delete;

    // While it lives, the timers of `object` fire inside every wait: it ends a wait (the wait's
    // bound) or looks at one (the 10 s notice). On the window's thread.
    class EndsWaits {
    public:
        explicit EndsWaits(const QObject& object);
        ~EndsWaits();
        EndsWaits(const EndsWaits&) = delete;
        EndsWaits& operator=(const EndsWaits&) = delete;

    private:
        const QObject& m_object;
    };

    // Runs `call` once from the event loop, as a queued call to `context` would (and not once
    // `context` has gone), but never inside a wait that holds back the timers: work the program
    // starts for later (a queue run, a connection's end) runs from the main loop. On the window's
    // thread.
    static void later(QObject* context, std::function<void()> call);

    // Lets the window paint and its timers fire once. The director's input is taken only in a
    // wait of a dialog the director opened and may stop; anywhere else a click would start work
    // inside the wait, so input waits for its end.
    void yield() const;

    // Every kind, in the order declared.
    static const std::vector<WaitKind>& kinds();
    // How the program log names the wait when a close waits for it ("the reading of results").
    static QString describe(WaitKind kind);
    static bool takesInput(WaitKind kind);
    // The main loop's ticks run inside the wait; a close is kept all the same.
    static bool letsTicksRun(WaitKind kind);
    // The wait holds back the timers and the calls for later to its end (every kind but the app
    // server's answer and the firmware dialogs').
    static bool holdsBack(WaitKind kind);

    // Whether the caller runs on the window's thread: there is an application, and this is its
    // thread. Only there does a wait hold the window.
    static bool onWindowThread();

    // One yield of `kind`, with the guard held around it.
    static void yieldOnce(WaitKind kind);
    // Waits `duration` in a nested loop: the window paints and its timers fire meanwhile, as
    // in any other wait of `kind`; the thread is never held longer than one event takes.
    static void timedWait(WaitKind kind, std::chrono::milliseconds duration);
    // The waits for a Qt device, each with the result and the bound of the device's own blocking
    // wait (no bound when negative), but in a nested loop that the device's signal or the bound
    // ends: the window paints and its timers fire meanwhile. Where no loop can run (no
    // application, every loop told to leave, or the process ending) the rest of the bound is
    // waited in the device's own wait. Each gives what the device's own wait gives.
    static bool processStarted(WaitKind kind, QProcess& process, int timeoutMs = 30000);
    static bool processFinished(WaitKind kind, QProcess& process, int timeoutMs);
    static bool socketConnected(WaitKind kind, QLocalSocket& socket, int timeoutMs);
    // A serial port's wait is in platform/serial/SerialWait.h.

    // Runs `work` on the one long-lived thread of such work (the disk syncs) while the window's
    // thread waits for it as a wait of `kind`: the window paints and its timers fire meanwhile,
    // as in any other wait of the kind. Work done within a few milliseconds is waited for
    // without running the window at all, as running it costs more than such work. What `work`
    // raises is raised here. `work` must touch nothing that the window's events may touch: work
    // handed over after it waits for it. Work still running after kToldAfter (a sync on a
    // network mount that went away) is told to the director in a posted notice, once, naming
    // the wait; the window goes on answering. A close asked before that is kept for the wait's
    // end, as in any wait; once told, a close ends the program without waiting
    // (ProgramExit::abandon), since the close's own work would wait for the disk as well.
    static void runElsewhere(WaitKind kind, const std::function<void()>& work);
    static constexpr std::chrono::seconds kToldAfter{10};
    // Runs `call` as runElsewhere() runs `work`, for a call that may block far longer than the
    // window may (a print server that does not answer), but waits for it at most `bound`.
    // Whether it ended in time; when it did not, it is left to end by itself and what it gives
    // then is dropped, as is what it raises, so it must own all it touches. Still running when
    // the process ends, it does not keep the end waiting (see ProgramExit::OutlivingCall).
    static bool offThread(WaitKind kind, std::chrono::milliseconds bound,
                          std::function<void()> call);
    // What `call` gave, run as offThread() runs it; nullopt when it did not end in time or
    // raised.
    template <typename Result>
    static std::optional<Result> resultOffThread(WaitKind kind, std::chrono::milliseconds bound,
                                                 std::function<Result()> call) {
        const auto result = std::make_shared<std::optional<Result>>();
        if (!offThread(kind, bound, [result, call = std::move(call)] { *result = call(); }))
            return std::nullopt;
        return std::move(*result);
    }

private:
    QEventLoop::ProcessEventsFlags flags() const;

    const WaitKind m_kind;
    const LongStep m_step;
    const bool m_counted; // on the window's thread: among the waits that hold back or let in
    // A wait that takes the director's input is the director's own dialog at work (the director
    // stops it by closing it): its questions stand inside it.
    std::optional<LongStep::HandOver> m_handedOver;
};

// A nested event loop that runs until quit() (or until the program tells every loop to leave),
// as one wait of `kind`.
class NestedWait {
public:
    explicit NestedWait(WaitKind kind) : m_kind(kind) {}
    void run();
    void quit() { m_loop.quit(); }

private:
    const WaitKind m_kind;
    QEventLoop m_loop;
};

} // namespace tally
