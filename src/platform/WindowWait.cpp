#include "platform/WindowWait.h"

#include <QCoreApplication>
#include <QLocalSocket>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <array>
#include <exception>
#include <memory>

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

void WindowWait::pause(WaitKind kind, std::chrono::milliseconds duration) {
    const WindowWait held(kind);
    if (duration.count() > 0)
        QThread::msleep(static_cast<unsigned long>(duration.count()));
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

bool WindowWait::processStarted(WaitKind kind, QProcess& process, int timeoutMs) {
    const WindowWait held(kind);
    return process.waitForStarted(timeoutMs);
}

bool WindowWait::processFinished(WaitKind kind, QProcess& process, int timeoutMs) {
    const WindowWait held(kind);
    return process.waitForFinished(timeoutMs);
}

bool WindowWait::socketConnected(WaitKind kind, QLocalSocket& socket, int timeoutMs) {
    const WindowWait held(kind);
    return socket.waitForConnected(timeoutMs);
}

void NestedWait::run() {
    const WindowWait held(m_kind);
    m_loop.exec(WindowWait::takesInput(m_kind) ? QEventLoop::AllEvents
                                               : QEventLoop::ExcludeUserInputEvents);
}

} // namespace tally
