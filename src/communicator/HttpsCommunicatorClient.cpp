/*
 * Sends operations as JSON POSTs to a configured end point and turns each answer into a
 * CommunicatorResult. The setters only store values; send and slowResponse both go through post,
 * which builds the address, refuses what must not go out, hands the rest to PostOnce and logs the
 * outcome. outcomeOf then narrows the raw HTTP outcome to a parsed reply or to an error number
 * with a text. A reply that cannot be parsed comes back as a failed result, not as an exception.
 */
#include "communicator/CommunicatorClient.h"

#include "communicator/HttpPost.h"
#include "platform/FileGate.h"
#include "platform/VbHelpers.h"

#include <QDateTime>
#include <QDir>
#include <QHostAddress>
#include <QJsonDocument>
#include <QUrl>
#include <chrono>
#include <sys/stat.h>

namespace tally {

namespace {

// Looked up again for each request that is sent; when unset it gives an empty string, which
// PostOnce takes as no extra authorities.
const char* kExtraCaVariable = "TALLYMAKER_EXTRA_CA";
const QString kLogFile = QStringLiteral("Communicator.log");

// The API address of an operation: the end point without its trailing slashes, "/api/", the
// operation.
QUrl operationUrl(const QString& endPoint, const QString& operation) {
    // An end point of "host/club// " becomes "host/club" here, so that the address holds no
    // doubled slash before "api".
    QString base = endPoint.trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    // Strict mode makes a malformed address invalid instead of repairing it, and post relies on
    // that to refuse it.
    return QUrl(base + QStringLiteral("/api/") + operation, QUrl::StrictMode);
}

// A host that is this computer itself, where plain HTTP never leaves the machine.
bool isLoopback(const QString& host) {
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// The order of the checks matters: status and body mean something only once an answer came, and
// PostOnce hands over no body unless the status is 200.
CommunicatorResult outcomeOf(const HttpOutcome& answer, const QString& operation,
                             const QString& where) {
    if (!answer.answered) {
        const QString text =
            answer.errorNumber == AppCallError::Certificate
                ? QStringLiteral("%1: the certificate of %2 was refused: %3")
                : QStringLiteral("%1: %2: %3");
        // The three texts go in by one arg call, so a percent sign in the address or error text is
        // not taken for a place marker.
        return CommunicatorResult::failed(answer.errorNumber,
                                          text.arg(operation, where, answer.errorText));
    }
    if (answer.status != 200)
        return CommunicatorResult::failed(
            AppCallError::HttpStatus,
            QStringLiteral("%1: %2 answered HTTP %3").arg(operation, where).arg(answer.status));
    // An empty body is a parse error too, and a valid JSON array is refused because a reply must
    // be an object.
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(answer.body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return CommunicatorResult::failed(
            AppCallError::MalformedReply,
            QStringLiteral("%1: the reply of %2 is not a JSON object").arg(operation, where));
    try {
        // A reply whose success flag is false still counts as answered; judging it is left to the
        // caller.
        return {true, AppReply::fromJson(document.object()), 0, {}};
    } catch (const std::exception&) {
        return CommunicatorResult::failed(
            AppCallError::MalformedReply,
            QStringLiteral("%1: the reply of %2 has no success flag or a field of the wrong type")
                .arg(operation, where));
    }
}

// Makes the missing folders of `path` for this user alone, like the program's own log folder.
// The caller named it: a link there is theirs to follow.
bool makeOwnFolder(const QString& path) {
    return !MakeFolderPath(path, S_IRWXU, Links::Follow);
}

class HttpsCommunicatorClient final : public CommunicatorClient {
public:
    void setEndPoint(const QString& address) override { m_endPoint = address; }
    void setTimeOut(int32_t seconds) override { m_timeOut = seconds; }
    void setLogging(bool on) override { m_logging = on; }
    void setLogFolder(const QString& folder) override { m_logFolder = folder; }

    CommunicatorResult send(const QString& operation, const CommunicatorRequest& request) override {
        // The request's class decides whether the body is secret, so the body need not be searched
        // for the password.
        return post(operation, request.body(),
                    request.requestClass().texts.contains(QStringLiteral("Password")));
    }

    CommunicatorResult slowResponse(float seconds) override {
        // This body holds one number, for example {"Seconds":2.5}, and no password, so plain HTTP
        // to another computer is allowed.
        return post(QStringLiteral("SlowResponse"),
                    QJsonDocument(QJsonObject{{QStringLiteral("Seconds"), double(seconds)}})
                        .toJson(QJsonDocument::Compact),
                    false);
    }

private:
    CommunicatorResult post(const QString& operation, const QByteArray& body, bool secret) {
        const QUrl url = operationUrl(m_endPoint, operation);
        const QString scheme = url.scheme().toLower();
        CommunicatorResult result;
        // An empty end point leaves just "/api/" and the operation, which has neither scheme nor
        // host and is stopped here.
        if (!url.isValid() || url.host().isEmpty() ||
            (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
            result = CommunicatorResult::failed(
                AppCallError::Transport,
                QStringLiteral("%1: the end point \"%2\" is not an http or https address")
                    .arg(operation, m_endPoint));
        } else if (secret && scheme == QLatin1String("http") && !isLoopback(url.host())) {
            result = CommunicatorResult::failed(
                AppCallError::PlainHttp,
                QStringLiteral("%1: not sent: the end point \"%2\" (setting EndPoint of the "
                               "section App) is plain HTTP, and the club's password goes over "
                               "HTTPS only")
                    .arg(operation, url.adjusted(QUrl::RemovePath).toString(QUrl::RemoveUserInfo)));
        } else {
            // A negative time-out counts as 0, which sets no deadline for the whole call; PostOnce
            // still limits the connecting phase by itself.
            const PostLimits limits{std::chrono::seconds(std::max(m_timeOut, 0)), kMaxReplyBytes};
            result = outcomeOf(PostOnce(url, body, qEnvironmentVariable(kExtraCaVariable), limits),
                               operation, url.toString(QUrl::RemoveUserInfo));
        }
        // All three branches end here, so a request that was refused before sending is logged as
        // well.
        log(operation, url, result);
        return result;
    }

    // The client's own log: the operation, the address and the outcome; never a body, which
    // holds the password.
    void log(const QString& operation, const QUrl& url, const CommunicatorResult& result) const {
        if (!m_logging)
            return;
        QString folder = m_logFolder;
        folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
        // Without its folder the log line is dropped, and the result of the call stays as it was.
        if (!makeOwnFolder(QDir::cleanPath(folder)))
            return;
        // Only the number of errors in a reply is written, not their texts.
        const QString outcome =
            result.answered
                ? QStringLiteral("success=%1; errors=%2")
                      .arg(BoolText(result.reply.success))
                      .arg(result.reply.errors.size())
                : QStringLiteral("no reply; ErrNr=%1; ErrDesc=%2")
                      .arg(result.errorNumber)
                      .arg(result.errorText);
        const QString line = QStringLiteral("%1 %2 %3 %4\n")
                                 .arg(QDateTime::currentDateTime().toString(Qt::ISODate), operation,
                                      url.toString(QUrl::RemoveUserInfo), outcome);
        // The client's log is the user's alone, like every other log of the program.
        AppendToPrivateFile(QDir(folder).filePath(kLogFile), line.toUtf8());
    }

    QString m_endPoint;
    // In seconds; 0, the default, waits without a deadline.
    int32_t m_timeOut = 0;
    bool m_logging = false;
    QString m_logFolder;
};

} // namespace

// The new client has no end point yet, so each request fails with a Transport error until
// setEndPoint is given a usable address.
std::unique_ptr<CommunicatorClient> MakeHttpsCommunicatorClient() {
    return std::make_unique<HttpsCommunicatorClient>();
}

} // namespace tally
