#include "platform/WindowWait.h"

#include "platform/CallThread.h"
#include "platform/Clock.h"
#include "platform/LongStep.h"
#include "platform/PlatformState.h"
#include "platform/PostedMessages.h"
#include "platform/ProgramExit.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QLocalSocket>
#include <QPointer>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <unistd.h>

namespace tally {

namespace {

struct KindEntry {
    WaitKind kind;
    const char* described;
    bool takesInput;
    bool ticksRun = false;
    bool letsTimersIn = takesInput || ticksRun;
};

// Only the firmware dialogs take input while they wait: the director stops them by closing
// them, and they are modal, so no other window is reached meanwhile. Only the app server's
// answer lets the main loop's ticks run: the base station is read while the server is slow.
// Those two let the timers and the calls for later in as well; every other wait holds them back.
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
    KindEntry{WaitKind::PrintJob, "the handing over of a print job", false},
    KindEntry{WaitKind::SessionLock, "the wait for the scoring program's lock", false},
    KindEntry{WaitKind::DiskSync, "the writing of a file to the disk", false},
    KindEntry{WaitKind::SettingsTurn, "the wait for the settings folder's lock", false},
};

const KindEntry& entryOf(WaitKind kind) {
    const auto found = std::find_if(kKinds.begin(), kKinds.end(),
                                    [kind](const KindEntry& entry) { return entry.kind == kind; });
    Q_ASSERT(found != kKinds.end());
    return *found;
}

// A call for later (WindowWait::later), posted to the one HeldBack object.
class CallForLater final : public QEvent {
public:
    static QEvent::Type type() {
        static const auto registered = static_cast<QEvent::Type>(QEvent::registerEventType());
        return registered;
    }
    CallForLater(QObject* context, std::function<void()> call)
        : QEvent(type()), context(context), call(std::move(call)) {}

    QPointer<QObject> context;
    std::function<void()> call;
};

bool endsAWait(const QObject* object) {
    return std::find(Platform.endingWaits.begin(), Platform.endingWaits.end(), object) !=
           Platform.endingWaits.end();
}

bool timerStillRuns(QObject* receiver, int timerId) {
    const QAbstractEventDispatcher* const dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher)
        return false;
    const auto timers = dispatcher->registeredTimers(receiver);
    return std::any_of(timers.begin(), timers.end(),
                       [timerId](const auto& timer) { return timer.timerId == timerId; });
}

// Holds back, while the innermost wait on the window's thread holds them, the timers' firings
// (but for the toolkit's windows, whose timers paint, and the waits' own) and the calls for
// later, and delivers them again once no wait holds them. A timer that fires again while its
// firing is held is held once; one stopped meanwhile is not fired. Installed on the application
// while a wait is under way; it also runs the calls for later. Never destroyed, as steps are.
class HeldBack final : public QObject {
public:
    static HeldBack& instance() {
        static HeldBack* const held = [] {
            auto* const made = new HeldBack;
            if (QCoreApplication* const application = QCoreApplication::instance())
                made->moveToThread(application->thread());
            return made;
        }();
        return *held;
    }

    static bool holding() {
        return !Platform.waitsHolding.empty() && Platform.waitsHolding.back();
    }

    // Delivers again what was held back, in the order it came, from the event loop.
    void deliverAgain() {
        for (auto& held : std::exchange(Platform.heldBack, {})) {
            if (!held.receiver)
                continue;
            if (held.timerId == 0)
                QCoreApplication::postEvent(this, new CallForLater(held.receiver,
                                                                   std::move(held.call)));
            else if (timerStillRuns(held.receiver, held.timerId))
                QCoreApplication::postEvent(held.receiver, new QTimerEvent(held.timerId));
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!holding())
            return false;
        if (event->type() == QEvent::Timer) {
            if (watched->isWindowType() || endsAWait(watched))
                return false;
            const int id = static_cast<QTimerEvent*>(event)->timerId();
            auto& held = Platform.heldBack;
            const bool already = std::any_of(held.begin(), held.end(), [&](const auto& entry) {
                return entry.timerId == id && entry.receiver == watched;
            });
            if (!already)
                held.push_back({watched, id, {}});
            return true;
        }
        if (event->type() == CallForLater::type() && watched == this) {
            auto* const call = static_cast<CallForLater*>(event);
            Platform.heldBack.push_back({call->context, 0, std::move(call->call)});
            return true;
        }
        return false;
    }

    bool event(QEvent* event) override {
        if (event->type() != CallForLater::type())
            return QObject::event(event);
        auto* const call = static_cast<CallForLater*>(event);
        if (call->context && call->call)
            std::exchange(call->call, {})();
        return true;
    }
};

} // namespace

// Inside a named step (the analysis of the hand records) a close waits for that step, and the
// log names it rather than the wait that happened to be under way.
WindowWait::WindowWait(WaitKind kind)
    : m_kind(kind), m_step(LongStep::current().isEmpty() ? describe(kind) : QString(),
                           letsTicksRun(kind) ? LongStep::Ticks::Run : LongStep::Ticks::Held),
      m_counted(onWindowThread()) {
    if (takesInput(kind))
        m_handedOver.emplace();
    if (!m_counted)
        return;
    if (Platform.waitsHolding.empty())
        QCoreApplication::instance()->installEventFilter(&HeldBack::instance());
    Platform.waitsHolding.push_back(holdsBack(kind));
}

WindowWait::~WindowWait() {
    if (!m_counted || Platform.waitsHolding.empty())
        return;
    Platform.waitsHolding.pop_back();
    if (!HeldBack::holding())
        HeldBack::instance().deliverAgain();
    if (Platform.waitsHolding.empty())
        if (QCoreApplication* const application = QCoreApplication::instance())
            application->removeEventFilter(&HeldBack::instance());
}

WindowWait::EndsWaits::EndsWaits(const QObject& object) : m_object(object) {
    Platform.endingWaits.push_back(&m_object);
}

WindowWait::EndsWaits::~EndsWaits() {
    auto& ending = Platform.endingWaits;
    const auto found = std::find(ending.rbegin(), ending.rend(), &m_object);
    if (found != ending.rend())
        ending.erase(std::next(found).base());
}

void WindowWait::later(QObject* context, std::function<void()> call) {
    QCoreApplication::postEvent(&HeldBack::instance(), new CallForLater(context, std::move(call)));
}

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

bool WindowWait::holdsBack(WaitKind kind) {
    return !entryOf(kind).letsTimersIn;
}

bool WindowWait::onWindowThread() {
    const QCoreApplication* const application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

void WindowWait::yieldOnce(WaitKind kind) {
    WindowWait(kind).yield();
}

namespace {

// Ends a nested wait when `deadline` passes (never when it is forever); made after the wait, it
// goes before it, and its end with it.
class WaitBound {
public:
    WaitBound(NestedWait& wait, const QDeadlineTimer& deadline) {
        if (deadline.isForever())
            return;
        m_end.setSingleShot(true);
        m_end.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_end, &QTimer::timeout, &m_end, [&wait] { wait.quit(); });
        m_end.start(std::chrono::milliseconds(deadline.remainingTime()));
    }

private:
    QTimer m_end;
    const WindowWait::EndsWaits m_ends{m_end};
};

} // namespace

void WindowWait::timedWait(WaitKind kind, std::chrono::milliseconds duration) {
    if (duration.count() <= 0)
        return;
    NestedWait wait(kind);
    const WaitBound bound(wait, QDeadlineTimer(duration, Qt::PreciseTimer));
    wait.run();
}

namespace {

// Most work handed off is done within this (a sync of a file on an idle disk): waiting for it
// without running the window costs less than running it.
constexpr std::chrono::milliseconds kQuick{10};

// The one thread that runs the short work the window's thread hands off (the disk syncs), each
// in turn: made once, at the first work, it lives until the process ends, so that no work pays
// for a thread of its own. Work still queued when the process's static objects go is dropped:
// nobody waits for it any more. Only the window's thread hands work over.
CallThread& workThread() {
    static std::unique_ptr<CallThread> thread;
    static pid_t madeIn = 0;
    // A process forked from one that had made it has the object but not the thread: it makes
    // its own, and leaves the copy of the parent's untouched.
    if (thread && madeIn != ::getpid())
        (void)thread.release();
    if (!thread) {
        thread = std::make_unique<CallThread>();
        madeIn = ::getpid();
    }
    return *thread;
}

// Where a call runs: the work thread, for short work the caller waits for to its end, or a
// thread of its own, for a call that may not return (a print system that never answers).
enum class Runner { WorkThread, OwnThread };

// A call run on another thread while the window's thread waits for it. A thread of its own is
// never joined, as a call that does not return is left to end by itself; what the thread and
// the waits share is held by both.
class CallElsewhere {
public:
    CallElsewhere(std::function<void()> call, Runner runner);
    CallElsewhere(const CallElsewhere&) = delete;
    CallElsewhere& operator=(const CallElsewhere&) = delete;

    // Waits as one wait of `kind` until the call has ended, `bound` has passed (no bound when
    // none is given) or the program tells every loop to leave; whether the call has ended.
    bool await(WaitKind kind, std::optional<std::chrono::milliseconds> bound) const;
    // Blocks until the call has ended, then raises what it raised.
    void finish() const;

private:
    struct Shared {
        // Counted from before the thread starts until the call and what it holds have gone.
        std::optional<ProgramExit::OutlivingCall> running{std::in_place};
        std::mutex mutex;
        std::condition_variable changed;
        bool ended = false;
        std::exception_ptr raised;
        std::function<void()> wake; // set while a nested wait is there to be told of the end
    };

    bool endsWithin(std::chrono::milliseconds span) const;

    const std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
};

CallElsewhere::CallElsewhere(std::function<void()> call, Runner runner) {
    auto run = [shared = m_shared, call = std::move(call)]() mutable {
        std::exception_ptr raised;
        try {
            call();
        } catch (...) {
            raised = std::current_exception();
        }
        call = nullptr; // what the call holds goes before it counts as ended
        const std::lock_guard lock(shared->mutex);
        shared->running.reset();
        shared->ended = true;
        shared->raised = raised;
        if (shared->wake)
            shared->wake();
        shared->changed.notify_all();
    };
    if (runner == Runner::WorkThread)
        (void)workThread().submit([run = std::move(run)]() mutable {
            run();
            return 0;
        });
    else
        std::thread(std::move(run)).detach();
}

bool CallElsewhere::endsWithin(std::chrono::milliseconds span) const {
    std::unique_lock lock(m_shared->mutex);
    return m_shared->changed.wait_for(lock, span, [this] { return m_shared->ended; });
}

bool CallElsewhere::await(WaitKind kind, std::optional<std::chrono::milliseconds> bound) const {
    const QDeadlineTimer deadline = bound ? QDeadlineTimer(*bound, Qt::PreciseTimer)
                                          : QDeadlineTimer(QDeadlineTimer::Forever);
    if (endsWithin(bound ? std::min(*bound, kQuick) : kQuick))
        return true;
    NestedWait wait(kind);
    QObject waiter; // goes first, and with it a word from the thread not yet delivered
    {
        const std::lock_guard lock(m_shared->mutex);
        if (m_shared->ended)
            return true;
        m_shared->wake = [&waiter, &wait] {
            QMetaObject::invokeMethod(&waiter, [&wait] { wait.quit(); }, Qt::QueuedConnection);
        };
    }
    const WaitBound ends(wait, deadline);
    wait.run();
    const std::lock_guard lock(m_shared->mutex);
    m_shared->wake = nullptr;
    return m_shared->ended;
}

void CallElsewhere::finish() const {
    std::unique_lock lock(m_shared->mutex);
    m_shared->changed.wait(lock, [this] { return m_shared->ended; });
    if (m_shared->raised)
        std::rethrow_exception(m_shared->raised);
}

} // namespace

namespace {

// Tells the director, once, that work handed off has run for WindowWait::kToldAfter by the
// program's clock: a sync that never returns (a network mount gone stale) would otherwise hold
// the window's ticks and any close without a word. From then on a close, asked before or after,
// ends the program without waiting for the disk: the close's own work (the session closed, the
// settings saved) would wait for the same disk, so the program could never end otherwise.
// Looked at from the wait's own loop.
class ToldWhenSlow {
public:
    explicit ToldWhenSlow(WaitKind kind) : m_sinceMs(Clock::current().steadyMs()) {
        QObject::connect(&m_look, &QTimer::timeout, &m_look, [this, kind] {
            if (!m_told) {
                if (Clock::current().steadyMs() - m_sinceMs <
                    std::chrono::milliseconds(WindowWait::kToldAfter).count())
                    return;
                m_told = true;
                tell(kind);
            }
            if (LongStep::closeWaiting()) {
                std::fputs("tmpro: the program ends without waiting for the disk, which has not "
                           "answered\n",
                           stderr);
                ProgramExit::abandon(kAbandonedStatus);
            }
        });
        m_look.start(kLookEvery);
    }

private:
    static void tell(WaitKind kind) {
        QString what = WindowWait::describe(kind);
        what[0] = what[0].toUpper();
        Notice(QStringLiteral("%1 has waited %2 seconds for the disk, which has not answered yet "
                              "(a disk or a network folder that does not answer). The program "
                              "goes on as soon as it answers. A close ends the program at once "
                              "without waiting for it: what is being written is then not kept, "
                              "and the close saves nothing.")
                   .arg(what)
                   .arg(std::chrono::seconds(WindowWait::kToldAfter).count()),
               PromptIcon::Exclamation);
    }

    static constexpr std::chrono::milliseconds kLookEvery{250};
    static constexpr int kAbandonedStatus = 1;
    const qint64 m_sinceMs;
    bool m_told = false;
    QTimer m_look;
    const WindowWait::EndsWaits m_looks{m_look};
};

} // namespace

void WindowWait::runElsewhere(WaitKind kind, const std::function<void()>& work) {
    const CallElsewhere running([&work] { work(); }, Runner::WorkThread);
    const ToldWhenSlow told(kind);
    // The wait also ends when the program tells every loop to leave: the work is still awaited,
    // as it uses what the caller holds.
    running.await(kind, std::nullopt);
    running.finish();
}

bool WindowWait::offThread(WaitKind kind, std::chrono::milliseconds bound,
                           std::function<void()> call) {
    // what it raised is dropped
    return CallElsewhere(std::move(call), Runner::OwnThread).await(kind, bound);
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
        const WaitBound bound(wait, deadline);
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

void NestedWait::run() {
    const WindowWait held(m_kind);
    m_loop.exec(WindowWait::takesInput(m_kind) ? QEventLoop::AllEvents
                                               : QEventLoop::ExcludeUserInputEvents);
}

} // namespace tally
