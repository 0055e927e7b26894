#include "platform/WindowWait.h"

#include "platform/ProgramExit.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace tally {

namespace {

struct KindEntry {
    WaitKind kind;
    const char* described;
    bool takesInput;
    bool ticksRun = false;
};

// Only the firmware dialogs take input while they wait: the director stops them by closing
// them, and they are modal, so no other window is reached meanwhile. Only the app server's
// answer lets the main loop's ticks run: the base station is read while the server is slow.
constexpr std::array kKinds{
    KindEntry{WaitKind::StationSearch, "the search for the base station", false},
    KindEntry{WaitKind::StationReply, "the base station's reply", false},
    KindEntry{WaitKind::AppLinkStart, "the start of the app-server link", false},
    KindEntry{WaitKind::AppLinkEnd, "the end of the app-server link", false},
    KindEntry{WaitKind::AppCall, "the app server's answer", false, true},
    KindEntry{WaitKind::PagerHandOver, "the connection to the pager's copy", false},
    KindEntry{WaitKind::SoundEnd, "the end of a sound", false},
    KindEntry{WaitKind::MovementRowsPause, "the load of the base station", false},
    KindEntry{WaitKind::ReadPass, "the reading of the results", false},
    KindEntry{WaitKind::TableLoading, "the load of the tables", false},
    KindEntry{WaitKind::MovementUpdate, "the update of the movement", false},
    KindEntry{WaitKind::TerminalFirmware, "the firmware update of the terminal", true},
    KindEntry{WaitKind::Tm2Firmware, "the firmware update of the terminals", true},
    KindEntry{WaitKind::StatusLine, "the showing of the progress", false},
    KindEntry{WaitKind::LanguageChoice, "the choice of the language", false},
    KindEntry{WaitKind::DealAnalysis, "the analysis of the hand records", false},
    KindEntry{WaitKind::HandRecordSending, "the sending of the hand records", false},
    KindEntry{WaitKind::PrinterList, "the list of the printers", false},
    KindEntry{WaitKind::CorrectionSave, "the save of a correction", false},
};

const KindEntry& entryOf(WaitKind kind) {
    const auto found = std::find_if(kKinds.begin(), kKinds.end(),
                                    [kind](const KindEntry& entry) { return entry.kind == kind; });
    Q_ASSERT(found != kKinds.end());
    return *found;
}

} // namespace

// Inside a named step (the analysis of the hand records) a close waits for that step, and the
// log names it rather than the wait that happened to be under way.
WindowWait::WindowWait(WaitKind kind)
    : m_kind(kind), m_step(LongStep::current().isEmpty() ? describe(kind) : QString(),
                           letsTicksRun(kind) ? LongStep::Ticks::Run : LongStep::Ticks::Held) {}

void WindowWait::yield() const {
    QCoreApplication::processEvents(flags());
}

QEventLoop::ProcessEventsFlags WindowWait::flags() const {
    return takesInput(m_kind) ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents;
}

const std::vector<WaitKind>& WindowWait::kinds() {
    static const std::vector<WaitKind> all = [] {
        std::vector<WaitKind> listed;
        for (const KindEntry& entry : kKinds)
            listed.push_back(entry.kind);
        return listed;
    }();
    return all;
}

QString WindowWait::describe(WaitKind kind) {
    return QString::fromLatin1(entryOf(kind).described);
}

bool WindowWait::takesInput(WaitKind kind) {
    return entryOf(kind).takesInput;
}

bool WindowWait::letsTicksRun(WaitKind kind) {
    return entryOf(kind).ticksRun;
}

void WindowWait::yieldOnce(WaitKind kind) {
    WindowWait(kind).yield();
}

void WindowWait::timedWait(WaitKind kind, std::chrono::milliseconds duration) {
    if (duration.count() <= 0)
        return;
    NestedWait wait(kind);
    QTimer end;
    end.setSingleShot(true);
    end.setTimerType(Qt::PreciseTimer);
    QObject::connect(&end, &QTimer::timeout, [&wait] { wait.quit(); });
    end.start(duration);
    wait.run();
}

void WindowWait::runElsewhere(WaitKind kind, const std::function<void()>& work) {
    // Most work handed here is done by then (a sync of a file on an idle disk).
    constexpr int kQuickMs = 10;
    std::exception_ptr raised;
    const std::unique_ptr<QThread> thread(QThread::create([&work, &raised] {
        try {
            work();
        } catch (...) {
            raised = std::current_exception();
        }
    }));
    NestedWait wait(kind);
    // Delivered in the nested loop even when the work ends before the loop begins.
    QObject ended;
    QObject::connect(
        thread.get(), &QThread::finished, &ended, [&wait] { wait.quit(); }, Qt::QueuedConnection);
    thread->start();
    if (!thread->wait(QDeadlineTimer(kQuickMs)))
        wait.run();
    // The loop also ends when the program tells every loop to leave: the work is still
    // awaited, as it uses what the caller holds.
    thread->wait();
    if (raised)
        std::rethrow_exception(raised);
}

namespace {

// Waits, as one wait of `kind`, until `settled()` holds or `timeoutMs` has passed (no bound when
// negative), looking again whenever `sender` gives one of `changes`. A nested loop does the
// waiting; what is left of the bound when no loop could run (no application, every loop told to
// leave, or the process ending while its static objects go) goes to `blocking`, the device's own
// wait, so the device's result is the same either way.
template <typename Sender, typename... Signals>
void awaitDevice(WaitKind kind, int timeoutMs, const std::function<bool()>& settled,
                 const std::function<void(int)>& blocking, const Sender& sender,
                 Signals... changes) {
    const WindowWait held(kind);
    const QDeadlineTimer deadline(timeoutMs, Qt::PreciseTimer);
    if (settled())
        return;
    if (QCoreApplication::instance() && !ProgramExit::ending()) {
        NestedWait wait(kind);
        const QObject context; // the connections end with the wait
        const auto look = [&] {
            if (settled())
                wait.quit();
        };
        (QObject::connect(&sender, changes, &context, look), ...);
        QTimer end;
        end.setSingleShot(true);
        end.setTimerType(Qt::PreciseTimer);
        QObject::connect(&end, &QTimer::timeout, &context, [&wait] { wait.quit(); });
        if (!deadline.isForever())
            end.start(std::chrono::milliseconds(deadline.remainingTime()));
        wait.run();
    }
    if (!settled() && !deadline.hasExpired())
        blocking(int(deadline.remainingTime()));
}

} // namespace

bool WindowWait::processStarted(WaitKind kind, QProcess& process, int timeoutMs) {
    bool started = process.state() == QProcess::Running;
    const QObject context;
    QObject::connect(&process, &QProcess::started, &context, [&started] { started = true; });
    awaitDevice(
        kind, timeoutMs, [&process] { return process.state() != QProcess::Starting; },
        [&process](int left) { process.waitForStarted(left); }, process, &QProcess::stateChanged);
    return started;
}

bool WindowWait::processFinished(WaitKind kind, QProcess& process, int timeoutMs) {
    if (process.state() == QProcess::NotRunning)
        return false; // as the device's own wait says of a process already ended
    bool finished = false;
    const QObject context;
    QObject::connect(&process, &QProcess::finished, &context, [&finished] { finished = true; });
    awaitDevice(
        kind, timeoutMs, [&process] { return process.state() == QProcess::NotRunning; },
        [&process](int left) { process.waitForFinished(left); }, process,
        &QProcess::stateChanged);
    return finished;
}

bool WindowWait::socketConnected(WaitKind kind, QLocalSocket& socket, int timeoutMs) {
    awaitDevice(
        kind, timeoutMs,
        [&socket] { return socket.state() != QLocalSocket::ConnectingState; },
        [&socket](int left) { socket.waitForConnected(left); }, socket,
        &QLocalSocket::stateChanged);
    return socket.state() == QLocalSocket::ConnectedState;
}

bool WindowWait::offThread(WaitKind kind, std::chrono::milliseconds bound,
                           std::function<void()> call) {
    // What the thread and the wait share; the thread may outlive the wait.
    struct Shared {
        std::mutex mutex;
        bool ended = false;
        QObject* waiter = nullptr; // while the wait is there to be told
    };
    const auto shared = std::make_shared<Shared>();
    NestedWait wait(kind);
    QObject waiter; // goes first, and with it a word from the thread not yet delivered
    shared->waiter = &waiter;
    std::thread([shared, call = std::move(call), &wait] {
        try {
            call();
        } catch (...) {
            // what it gives is lost; the wait ends all the same
        }
        const std::lock_guard lock(shared->mutex);
        shared->ended = true;
        if (shared->waiter)
            QMetaObject::invokeMethod(
                shared->waiter, [&wait] { wait.quit(); }, Qt::QueuedConnection);
    }).detach();
    QTimer end;
    end.setSingleShot(true);
    end.setTimerType(Qt::PreciseTimer);
    QObject::connect(&end, &QTimer::timeout, &waiter, [&wait] { wait.quit(); });
    end.start(bound);
    wait.run();
    const std::lock_guard lock(shared->mutex);
    shared->waiter = nullptr;
    return shared->ended;
}

void NestedWait::run() {
    const WindowWait held(m_kind);
    m_loop.exec(WindowWait::takesInput(m_kind) ? QEventLoop::AllEvents
                                               : QEventLoop::ExcludeUserInputEvents);
}

} // namespace tally
