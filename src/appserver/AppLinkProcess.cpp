#include "appserver/AppLinkProcess.h"

#include "common/AppWire.h"
#include "platform/Error.h"

#include <QDeadlineTimer>

namespace tally {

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

QJsonObject AppLinkProcess::call(const QJsonObject& message, std::chrono::milliseconds wait) {
    const QString what = message.value(QStringLiteral("Call")).toString();
    if (m_process.state() != QProcess::Running)
        fail(AppCallError::LinkDied, QStringLiteral("%1: %2 is not running").arg(what, m_program));
    m_process.write(FrameMessage(message));
    const QDeadlineTimer deadline(wait);
    MessageReader reader;
    for (;;) {
        std::optional<QJsonObject> answer;
        try {
            answer = reader.next();
        } catch (const TmError& error) {
            fail(AppCallError::LinkProtocol,
                 QStringLiteral("%1: %2 answered something that is not a message: %3")
                     .arg(what, m_program, error.description()));
        }
        if (answer) {
            if (answer->value(QStringLiteral("Ok")).toBool())
                return *answer;
            throw TmError(long(answer->value(QStringLiteral("ErrNr")).toDouble()),
                          answer->value(QStringLiteral("ErrDesc")).toString());
        }
        if (m_process.state() == QProcess::NotRunning)
            fail(AppCallError::LinkDied,
                 QStringLiteral("%1: %2 ended during the call").arg(what, m_program));
        if (deadline.hasExpired())
            fail(AppCallError::LinkSilent,
                 QStringLiteral("%1: %2 gave no answer within %3 ms and was ended")
                     .arg(what, m_program)
                     .arg(wait.count()));
        if (m_process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
            reader.append(m_process.readAllStandardOutput());
        else if (m_process.state() == QProcess::NotRunning)
            reader.append(m_process.readAllStandardOutput());
    }
}

} // namespace tally
