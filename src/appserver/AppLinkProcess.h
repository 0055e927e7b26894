#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <chrono>
#include <optional>

namespace tally {

// One `applink` child: started when made, ended when destroyed. Each call writes one message
// and takes its answer through the child's signals, so the program's events (the window, its
// timers, the read pass) go on while the child waits on the network; a child that stays silent
// past the given wait is ended and the call fails. One call at a time: a call made while
// another waits fails at once (LinkBusy) rather than mixing the two on one pipe. Every failure
// raises a TmError that names the cause (AppCallError numbers; 429 when the program cannot be
// started).
class AppLinkProcess {
public:
    explicit AppLinkProcess(const QString& program);
    ~AppLinkProcess();
    AppLinkProcess(const AppLinkProcess&) = delete;
    AppLinkProcess& operator=(const AppLinkProcess&) = delete;

    // The answer's fields when it says Ok; its ErrNr and ErrDesc raised otherwise.
    QJsonObject call(const QJsonObject& message, std::chrono::milliseconds wait);
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    bool busy() const { return m_busy; }

private:
    [[noreturn]] void fail(long number, const QString& description);
    // Waits, taking events, until the child answered, ended or the wait passed.
    std::optional<QJsonObject> awaitAnswer(const QString& what, std::chrono::milliseconds wait);

    QProcess m_process;
    QString m_program;
    bool m_busy = false;
};

} // namespace tally
