/*
 * Runs one child program and pairs each message written to its input with one answer read from its
 * output. start() records the call in m_pending and writes the message; take(), on the child's
 * output or end, or the deadline then brings the outcome to finish(), which clears m_pending and
 * runs the callback. Errors that leave the pipe unusable pass through failure(), which kills the
 * child; it is not started again, so later calls fail as LinkDied. call() wraps the same path in a
 * wait.
 */
#include "appserver/AppLinkProcess.h"

#include "appserver/WaitForResult.h"
#include "common/AppWire.h"
#include "platform/FileGate.h"
#include "platform/WindowWait.h"

#include <QTimer>
#include <cmath>
#include <limits>
#include <utility>

namespace tally {

namespace {

// The error number of a failed call's answer: a whole number of 32 bits, else nothing.
std::optional<long> errorNumberOf(const QJsonValue& value) {
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // JSON numbers arrive as doubles: 429.0 gives 429, while 1.5 and 2147483648 give nothing. The
    // range is checked before the cast, which is undefined for a value that does not fit.
    if (!std::isfinite(number) || number != std::trunc(number) ||
        number < double(std::numeric_limits<int32_t>::min()) ||
        number > double(std::numeric_limits<int32_t>::max()))
        return std::nullopt;
    return long(number);
}

} // namespace

struct AppLinkProcess::Pending {
    QString what;
    std::chrono::milliseconds wait;
    Done done;
    // Each call has its own reader, so bytes left behind its answer go with it and are not read as
    // the next call's.
    MessageReader reader;
    QTimer deadline;
    QMetaObject::Connection readable;
    QMetaObject::Connection ended;

    // The connections hang on m_process, which outlives the call: left in place, a later signal
    // would run take() without a pending call.
    ~Pending() {
        QObject::disconnect(readable);
        QObject::disconnect(ended);
    }
};

AppLinkProcess::AppLinkProcess(const QString& program, std::chrono::milliseconds startAllowance)
    : m_program(program), m_startAllowance(startAllowance) {
    // Merged channels would put the child's error text among the bytes of its messages.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    DiscardProcessOutput(m_process, ProcessOutputs::Errors);
    m_process.start(program, {}, QIODevice::ReadWrite);
    if (!WindowWait::processStarted(WaitKind::AppLinkStart, m_process))
        throw TmError(ErrorNumber::CannotCreateObject,
                      QStringLiteral("The app-server link program %1 cannot be started: %2")
                          .arg(program, m_process.errorString()));
}

AppLinkProcess::~AppLinkProcess() {
    // This comes before the child is ended, whose finished signal would otherwise run take() and
    // answer the call.
    m_pending.reset(); // a call still waiting is dropped unanswered
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.closeWriteChannel(); // applink ends when its input closes
    if (!WindowWait::processFinished(WaitKind::AppLinkEnd, m_process, 1000)) {
        m_process.kill();
        WindowWait::processFinished(WaitKind::AppLinkEnd, m_process, 1000);
    }
}

// Ends the child, whose pipe can no longer be trusted, and gives the error for the call.
TmError AppLinkProcess::failure(long number, const QString& description) {
    // Nothing more is read from it: the window's events run while it ends, and the call must
    // not be answered from a pipe that failed it.
    if (m_pending) {
        QObject::disconnect(m_pending->readable);
        QObject::disconnect(m_pending->ended);
    }
    // A pending call stays in m_pending during this wait, so a start() made from an event
    // meanwhile fails as busy instead of meeting a child that is being killed.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        WindowWait::processFinished(WaitKind::AppLinkEnd, m_process, 1000);
    }
    return TmError(number, description);
}

AppLinkOutcome AppLinkProcess::outcomeOf(const QJsonObject& answer) const {
    // A missing Ok, or one that is not a boolean, reads as false and so counts as a failure.
    if (answer.value(QStringLiteral("Ok")).toBool())
        return {answer, std::nullopt};
    const std::optional<long> number = errorNumberOf(answer.value(QStringLiteral("ErrNr")));
    if (!number)
        return {std::nullopt, TmError(AppCallError::LinkProtocol,
                                      QStringLiteral("%1: %2 answered a failure whose error "
                                                     "number is not a whole number of 32 bits")
                                          .arg(m_pending->what, m_program))};
    return {std::nullopt, TmError(*number, answer.value(QStringLiteral("ErrDesc")).toString())};
}

void AppLinkProcess::finish(AppLinkOutcome outcome) {
    // m_pending is emptied before the callback runs, so the callback finds the connection free and
    // may start the next call.
    const std::unique_ptr<Pending> pending = std::move(m_pending);
    const Done done = std::move(pending->done);
    done(outcome);
}

void AppLinkProcess::take() {
    Pending& pending = *m_pending;
    pending.reader.append(m_process.readAllStandardOutput());
    std::optional<QJsonObject> answer;
    try {
        answer = pending.reader.next();
    } catch (const TmError& error) {
        const QString description = error.description();
        const TmError failed =
            failure(AppCallError::LinkProtocol,
                    QStringLiteral("%1: %2 answered something that is not a message: %3")
                        .arg(pending.what, m_program, description));
        finish({std::nullopt, failed});
        return;
    }
    if (answer) {
        AppLinkOutcome outcome = outcomeOf(*answer);
        // A failure without a usable error number ends the child as a malformed message does;
        // other errors it reports leave it running for the next call.
        if (outcome.error && outcome.error->number() == AppCallError::LinkProtocol)
            outcome.error = failure(outcome.error->number(), outcome.error->description());
        finish(std::move(outcome));
        return;
    }
    // Looked at last, so a whole answer written just before the child ended still counts. With the
    // child running and the answer incomplete, the call stays pending until the next signal.
    if (m_process.state() == QProcess::NotRunning)
        finish(
            {std::nullopt,
             failure(AppCallError::LinkDied,
                     QStringLiteral("%1: %2 ended during the call").arg(pending.what, m_program))});
}

void AppLinkProcess::start(const QJsonObject& message, std::chrono::milliseconds wait, Done done) {
    const QString what = message.value(QStringLiteral("Call")).toString();
    if (m_pending)
        throw TmError(AppCallError::LinkBusy,
                      QStringLiteral("%1: the app-server connection is still waiting for the "
                                     "answer to an earlier call")
                          .arg(what));
    if (m_process.state() != QProcess::Running)
        throw failure(AppCallError::LinkDied,
                      QStringLiteral("%1: %2 is not running").arg(what, m_program));
    m_pending = std::make_unique<Pending>();
    Pending& pending = *m_pending;
    pending.what = what;
    // The exchange spends the allowance on the first call, even if that call fails: with the
    // default, a wait of 5000 ms becomes 35000 ms once and stays 5000 ms afterwards.
    pending.wait = wait + std::exchange(m_startAllowance, std::chrono::milliseconds::zero());
    pending.done = std::move(done);
    // Single-shot, so it cannot fire again while its own handler waits for the killed child to
    // end.
    pending.deadline.setSingleShot(true);
    QObject::connect(&pending.deadline, &QTimer::timeout, &m_process, [this] {
        const Pending& silent = *m_pending;
        finish({std::nullopt,
                failure(AppCallError::LinkSilent,
                        QStringLiteral("%1: %2 gave no answer within %3 ms and was ended")
                            .arg(silent.what, m_program)
                            .arg(silent.wait.count()))});
    });
    pending.readable =
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { take(); });
    pending.ended = QObject::connect(&m_process, &QProcess::finished, [this] {
        if (m_pending)
            take();
    });
    pending.deadline.start(pending.wait);
    m_process.write(FrameMessage(message));
}

void AppLinkProcess::abandon() {
    if (!m_pending)
        return;
    const QString what = m_pending->what;
    // failure() runs first, so the child has been told to end by the time the callback hears of
    // it.
    finish({std::nullopt,
            failure(AppCallError::LinkSilent,
                    QStringLiteral("%1: %2 was ended unanswered because the program is ending")
                        .arg(what, m_program))});
}

QJsonObject AppLinkProcess::call(const QJsonObject& message, std::chrono::milliseconds wait) {
    const std::optional<AppLinkOutcome> outcome = WaitForResult<AppLinkOutcome>(
        WaitKind::AppCall, [&](Done done) { start(message, wait, std::move(done)); },
        [this] { abandon(); });
    if (outcome->error)
        throw *outcome->error;
    // An outcome without an error always carries the answer, as outcomeOf() fills one or the
    // other.
    return *outcome->answer;
}

} // namespace tally
