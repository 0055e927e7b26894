/*
 * Turns one JSON message into one action and the outcome into one JSON answer. answer() frames
 * what handle() returns, and handle() picks the path by the "Call" name: properties and the
 * version come from the wrapper itself, while the other operations go to the client, made when
 * first needed. The client gets the properties when it is made, so a Set while one exists reaches
 * the server calls after InitializeCommunication has replaced it. Errors raised on the way become
 * failed answers in handle().
 */
#include "applink/ComRestClientWrapper.h"

#include "platform/Error.h"

#include <QDate>
#include <QJsonArray>
#include <QTime>

namespace tally {

namespace {

constexpr int kVersionMajor = 1;
constexpr int kVersionMinor = 0;
constexpr int kVersionRevision = 166;

// A null or undefined value leaves "Value" out, so a property write answers just {"Ok": true};
// false, 0 and an empty text are still sent as values.
QJsonObject ok(const QJsonValue& value = QJsonValue()) {
    QJsonObject answer{{QStringLiteral("Ok"), true}};
    if (!value.isUndefined() && !value.isNull())
        answer.insert(QStringLiteral("Value"), value);
    return answer;
}

// The number is converted because QJsonValue has no constructor for long and the call would be
// ambiguous.
QJsonObject failed(long number, const QString& description) {
    return {{QStringLiteral("Ok"), false},
            {QStringLiteral("ErrNr"), double(number)},
            {QStringLiteral("ErrDesc"), description}};
}

// The session's date and time come in ISO 8601 and leave as the server's fixed forms, so no
// regional format is ever parsed and day and month cannot swap.
void reformatDateAndTime(CommunicatorRequest& request) {
    const QString dateText = request.text(QStringLiteral("Date"));
    const QDate date = QDate::fromString(dateText, Qt::ISODate);
    if (!date.isValid())
        throw TmError(ErrorNumber::TypeMismatch,
                      QStringLiteral("The session date \"%1\" is not a date").arg(dateText));
    const QString timeText = request.text(QStringLiteral("Time"));
    const QTime time = QTime::fromString(timeText, Qt::ISODate);
    if (!time.isValid())
        throw TmError(ErrorNumber::TypeMismatch,
                      QStringLiteral("The session time \"%1\" is not a time").arg(timeText));
    // Both texts have been checked by now, so a bad time does not leave a request with a changed
    // date. A time of 19:30 leaves as 19:30:00.
    request.setText(QStringLiteral("Date"), date.toString(QStringLiteral("dd-MM-yyyy")));
    request.setText(QStringLiteral("Time"), time.toString(QStringLiteral("HH:mm:ss")));
}

} // namespace

ComRestClientWrapper::ComRestClientWrapper(ClientFactory makeClient)
    : m_makeClient(std::move(makeClient)) {}

QString ComRestClientWrapper::GetServerVersion() {
    return QStringLiteral("Version: %1.%2.%3")
        .arg(kVersionMajor)
        .arg(kVersionMinor)
        .arg(kVersionRevision);
}

// A failure here is the value false in an answer that is itself Ok, not a failed call, and its
// cause is not passed on.
bool ComRestClientWrapper::InitializeCommunication() {
    try {
        // The old client goes first: when the factory then fails, none is left with outdated
        // properties, and the next request makes a new one.
        m_client.reset();
        makeClient();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void ComRestClientWrapper::makeClient() {
    m_client = m_makeClient();
    m_client->setEndPoint(m_endPoint);
    m_client->setTimeOut(int32_t(m_timeOutInSeconds));
    m_client->setLogging(m_logging);
    m_client->setLogFolder(m_loggingPath);
}

CommunicatorClient& ComRestClientWrapper::client() {
    // A creation that fails raises its own error (48 for a missing client library); the next
    // request tries again.
    if (!m_client)
        makeClient();
    return *m_client;
}

QJsonObject ComRestClientWrapper::handle(const QJsonObject& message) {
    const QString call = message.value(QStringLiteral("Call")).toString();
    try {
        if (call == QLatin1String("Set") || call == QLatin1String("Get"))
            return property(message, call == QLatin1String("Set"));
        if (call == QLatin1String("InitializeCommunication"))
            return ok(InitializeCommunication());
        if (call == QLatin1String("GetServerVersion"))
            return ok(GetServerVersion());
        CommunicatorResult result;
        if (call == QLatin1String("SlowResponse"))
            result = client().slowResponse(10.0f);
        else
            result = request(call, message);
        // The client reports a failed call in its result rather than by raising an error, so its
        // number and text are passed on here.
        if (!result.answered)
            return failed(result.errorNumber, result.errorText);
        return {{QStringLiteral("Ok"), true}, {QStringLiteral("Reply"), result.reply.toJson()}};
    } catch (const TmError& error) {
        return failed(error.number(), error.description());
    } catch (const std::exception& error) {
        // Other exceptions carry no error number, so they get the general automation error with
        // their own text.
        return failed(ErrorNumber::AutomationError, QString::fromLocal8Bit(error.what()));
    }
}

QByteArray ComRestClientWrapper::answer(const QJsonObject& message) {
    const QByteArray frame = FrameMessage(handle(message));
    // Four bytes of the frame are the length prefix, which the limit does not count: a frame of
    // kMaxMessage + 4 bytes still goes out.
    const qint64 length = frame.size() - 4;
    if (length <= qint64(MessageReader::kMaxMessage))
        return frame;
    return FrameMessage(
        failed(AppCallError::ReplyTooLarge,
               QStringLiteral("%1: the reply is too large to pass on: its answer holds %2 bytes, "
                              "more than the %3 a message may hold")
                   .arg(message.value(QStringLiteral("Call")).toString())
                   .arg(length)
                   .arg(MessageReader::kMaxMessage)));
}

// A write answers without a value, a read with the present one. A "Value" of the wrong JSON type
// is not refused: it converts to an empty text, 0 or false.
QJsonObject ComRestClientWrapper::property(const QJsonObject& message, bool write) {
    const QString name = message.value(QStringLiteral("Property")).toString();
    const QJsonValue value = message.value(QStringLiteral("Value"));
    if (name == QLatin1String("EndPoint")) {
        if (write)
            m_endPoint = value.toString();
        return write ? ok() : ok(m_endPoint);
    }
    if (name == QLatin1String("TimeOutInSeconds")) {
        if (write) {
            const double seconds = value.toDouble();
            // The range is checked before the cast because converting a double that does not fit
            // in 16 bits is undefined. A fraction is cut off, so 2.9 is kept as 2.
            if (seconds < -32768 || seconds > 32767)
                throw TmError(ErrorNumber::Overflow,
                              QStringLiteral("TimeOutInSeconds %1 is out of range").arg(seconds));
            m_timeOutInSeconds = int16_t(seconds);
        }
        return write ? ok() : ok(int(m_timeOutInSeconds));
    }
    if (name == QLatin1String("Logging")) {
        if (write)
            m_logging = value.toBool();
        return write ? ok() : ok(m_logging);
    }
    if (name == QLatin1String("LoggingPath")) {
        if (write)
            m_loggingPath = value.toString();
        return write ? ok() : ok(m_loggingPath);
    }
    throw TmError(ErrorNumber::PropertyNotSupported,
                  QStringLiteral("The wrapper has no property \"%1\"").arg(name));
}

CommunicatorResult ComRestClientWrapper::request(const QString& operation,
                                                 const QJsonObject& message) {
    // The name is looked up before client() is called, so an unknown operation fails without
    // loading the client library.
    const RequestClass* const cls = RequestClassOf(operation);
    if (!cls)
        throw TmError(ErrorNumber::PropertyNotSupported,
                      QStringLiteral("The wrapper has no operation \"%1\"").arg(operation));
    CommunicatorClient& target = client();
    CommunicatorRequest request(*cls);
    // The request class decides what is read. Names in the message that it does not list are
    // ignored, and a listed text that is absent is set to an empty text.
    const QJsonObject texts = message.value(QStringLiteral("Texts")).toObject();
    for (const QString& name : cls->texts)
        request.setText(name, texts.value(name).toString());
    const QJsonObject lists = message.value(QStringLiteral("Lists")).toObject();
    // Items are added in the order of the message; an absent list adds none.
    for (const QString& name : cls->lists)
        for (const QJsonValue& item : lists.value(name).toArray())
            request.add(name, AppItem::fromJson(item.toObject()));
    if (operation == QLatin1String("CreateSession"))
        reformatDateAndTime(request);
    return target.send(operation, request);
}

} // namespace tally
