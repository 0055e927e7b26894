#pragma once

#include "platform/Error.h"

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tally {

// What one call gave: the answer's fields when it says Ok, else the error that names the cause.
struct AppLinkOutcome {
    std::optional<QJsonObject> answer;
    std::optional<TmError> error;
};

// One `applink` child: started when made, ended when destroyed. A call writes one message and
// takes its answer through the child's signals: `start` returns at once and hands the outcome
// to its callback from the event loop, so nothing waits on the network; `call` waits for it
// while the program's events (the window, its timers, the read pass) go on. A child that stays
// silent past the given wait is ended and the call fails. One call at a time: a call made while
// another waits fails at once (LinkBusy) rather than mixing the two on one pipe. Every failure
// names the cause (AppCallError numbers; 429 when the program cannot be started). A call still
// waiting when the object goes is dropped: its callback is never called.
class AppLinkProcess {
public:
    using Done = std::function<void(const AppLinkOutcome&)>;
    // How much longer than its wait the first call may take: the child reads it only once it has
    // started (its libraries loaded), which a busy machine can make take seconds. The same bound
    // as the wait for the child's start itself.
    static constexpr std::chrono::milliseconds kStartAllowance{30000};

    explicit AppLinkProcess(const QString& program,
                            std::chrono::milliseconds startAllowance = kStartAllowance);
    ~AppLinkProcess();
    AppLinkProcess(const AppLinkProcess&) = delete;
    AppLinkProcess& operator=(const AppLinkProcess&) = delete;

    // Writes the message; `done` gets the outcome later, from the event loop. A child that is
    // busy or not running fails the call at once, before `start` returns.
    void start(const QJsonObject& message, std::chrono::milliseconds wait, Done done);
    // The answer's fields when it says Ok; its ErrNr and ErrDesc raised otherwise.
    QJsonObject call(const QJsonObject& message, std::chrono::milliseconds wait);
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    bool busy() const { return m_pending != nullptr; }
    // Fails the call that waits (the program is ending) and ends the child: its callback gets
    // the error before this returns.
    void abandon();

private:
    struct Pending;
    // Reads what the child wrote; ends the pending call when its answer is whole, malformed or
    // the child ended.
    void take();
    void finish(AppLinkOutcome outcome);
    TmError failure(long number, const QString& description);
    AppLinkOutcome outcomeOf(const QJsonObject& answer) const;

    QProcess m_process;
    QString m_program;
    // Given to the first call only; zero once a call was made.
    std::chrono::milliseconds m_startAllowance;
    std::unique_ptr<Pending> m_pending;
};

} // namespace tally
