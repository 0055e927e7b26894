#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <chrono>

namespace tally {

// One `applink` child: started when made, ended when destroyed. Each call writes one message
// and waits for its answer; a child that stays silent past the given wait is ended and the call
// fails. Every failure raises a TmError that names the cause (AppCallError numbers; 429 when the
// program cannot be started).
class AppLinkProcess {
public:
    explicit AppLinkProcess(const QString& program);
    ~AppLinkProcess();
    AppLinkProcess(const AppLinkProcess&) = delete;
    AppLinkProcess& operator=(const AppLinkProcess&) = delete;

    // The answer's fields when it says Ok; its ErrNr and ErrDesc raised otherwise.
    QJsonObject call(const QJsonObject& message, std::chrono::milliseconds wait);
    bool running() const { return m_process.state() != QProcess::NotRunning; }

private:
    [[noreturn]] void fail(long number, const QString& description);

    QProcess m_process;
    QString m_program;
};

} // namespace tally
