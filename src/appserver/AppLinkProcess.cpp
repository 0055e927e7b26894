#include "appserver/AppLinkProcess.h"

#include "common/AppWire.h"
#include "platform/Error.h"

#include <QEventLoop>
#include <QTimer>
#include <cmath>
#include <limits>

namespace tally {

namespace {

// The error number of a failed call's answer: a whole number of 32 bits, else nothing.
std::optional<long> errorNumberOf(const QJsonValue& value) {
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || number != std::trunc(number) ||
        number < double(std::numeric_limits<int32_t>::min()) ||
        number > double(std::numeric_limits<int32_t>::max()))
        return std::nullopt;
    return long(number);
}

} // namespace

AppLinkProcess::AppLinkProcess(const QString& program) : m_program(program) {
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.setStandardErrorFile(QProcess::nullDevice());
    m_process.start(program, {}, QIODevice::ReadWrite);
    if (!m_process.waitForStarted())
        throw TmError(ErrorNumber::CannotCreateObject,
                      QStringLiteral("ActiveX component can't create object: %1 (%2)")
                          .arg(program, m_process.errorString()));
}

AppLinkProcess::~AppLinkProcess() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.closeWriteChannel(); // applink ends when its input closes
    if (!m_process.waitForFinished(1000)) {
        m_process.kill();
        m_process.waitForFinished(1000);
    }
}

void AppLinkProcess::fail(long number, const QString& description) {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(1000);
    }
    throw TmError(number, description);
}

std::optional<QJsonObject> AppLinkProcess::awaitAnswer(const QString& what,
                                                       std::chrono::milliseconds wait) {
    MessageReader reader;
    std::optional<QJsonObject> answer;
    QString protocolError;
    QEventLoop loop;
    const auto take = [&] {
        reader.append(m_process.readAllStandardOutput());
        try {
            answer = reader.next();
        } catch (const TmError& error) {
            protocolError = error.description();
        }
        if (answer || !protocolError.isEmpty())
            loop.quit();
    };
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    const QMetaObject::Connection readable =
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &loop, take);
    const QMetaObject::Connection ended = QObject::connect(
        &m_process, &QProcess::finished, &loop, [&] {
            take();
            loop.quit();
        });
    deadline.start(wait);
    take(); // an answer that came before the connections were made
    if (!answer && protocolError.isEmpty() && m_process.state() != QProcess::NotRunning)
        loop.exec();
    QObject::disconnect(readable);
    QObject::disconnect(ended);
    if (!protocolError.isEmpty())
        fail(AppCallError::LinkProtocol,
             QStringLiteral("%1: %2 answered something that is not a message: %3")
                 .arg(what, m_program, protocolError));
    if (answer)
        return answer;
    if (m_process.state() == QProcess::NotRunning)
        fail(AppCallError::LinkDied,
             QStringLiteral("%1: %2 ended during the call").arg(what, m_program));
    if (deadline.isActive()) // the program is ending: every event loop was told to leave
        fail(AppCallError::LinkSilent,
             QStringLiteral("%1: %2 was ended unanswered because the program is ending")
                 .arg(what, m_program));
    fail(AppCallError::LinkSilent, QStringLiteral("%1: %2 gave no answer within %3 ms and was ended")
                                       .arg(what, m_program)
                                       .arg(wait.count()));
}

QJsonObject AppLinkProcess::call(const QJsonObject& message, std::chrono::milliseconds wait) {
    const QString what = message.value(QStringLiteral("Call")).toString();
    if (m_busy)
        throw TmError(AppCallError::LinkBusy,
                      QStringLiteral("%1: the app-server connection is still waiting for the "
                                     "answer to an earlier call")
                          .arg(what));
    if (m_process.state() != QProcess::Running)
        fail(AppCallError::LinkDied, QStringLiteral("%1: %2 is not running").arg(what, m_program));
    m_busy = true;
    struct Release {
        bool& busy;
        ~Release() { busy = false; }
    } release{m_busy};
    m_process.write(FrameMessage(message));
    const QJsonObject answer = *awaitAnswer(what, wait);
    if (answer.value(QStringLiteral("Ok")).toBool())
        return answer;
    const std::optional<long> number = errorNumberOf(answer.value(QStringLiteral("ErrNr")));
    if (!number)
        fail(AppCallError::LinkProtocol,
             QStringLiteral("%1: %2 answered a failure whose error number is not a whole number "
                            "of 32 bits")
                 .arg(what, m_program));
    throw TmError(*number, answer.value(QStringLiteral("ErrDesc")).toString());
}

} // namespace tally
