#include "communicator/CommunicatorClient.h"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>
#include <chrono>

namespace tally {

namespace {

const char* kExtraCaVariable = "TALLYMAKER_EXTRA_CA";
const QString kLogFile = QStringLiteral("Communicator.log");

// The API address of an operation: the end point without its trailing slashes, "/api/", the
// operation.
QUrl operationUrl(const QString& endPoint, const QString& operation) {
    QString base = endPoint.trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return QUrl(base + QStringLiteral("/api/") + operation, QUrl::StrictMode);
}

QSslConfiguration sslConfiguration() {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    const QString extra = qEnvironmentVariable(kExtraCaVariable);
    if (!extra.isEmpty())
        configuration.addCaCertificates(extra, QSsl::Pem);
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return configuration;
}

CommunicatorResult outcomeOf(QNetworkReply& reply, const QString& operation, bool timedOut) {
    const QString where = reply.url().toString(QUrl::RemoveUserInfo);
    if (timedOut)
        return CommunicatorResult::failed(
            AppCallError::TimedOut,
            QStringLiteral("%1: no reply from %2 within the time-out").arg(operation, where));
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (reply.error() == QNetworkReply::SslHandshakeFailedError)
        return CommunicatorResult::failed(
            AppCallError::Certificate, QStringLiteral("%1: the certificate of %2 was refused: %3")
                                           .arg(operation, where, reply.errorString()));
    if (status.isValid() && status.toInt() != 200)
        return CommunicatorResult::failed(
            AppCallError::HttpStatus,
            QStringLiteral("%1: %2 answered HTTP %3").arg(operation, where).arg(status.toInt()));
    if (reply.error() != QNetworkReply::NoError)
        return CommunicatorResult::failed(
            AppCallError::Transport,
            QStringLiteral("%1: %2: %3").arg(operation, where, reply.errorString()));
    const QByteArray body = reply.readAll();
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return CommunicatorResult::failed(
            AppCallError::MalformedReply,
            QStringLiteral("%1: the reply of %2 is not a JSON object").arg(operation, where));
    try {
        return {true, AppReply::fromJson(document.object()), 0, {}};
    } catch (const std::exception&) {
        return CommunicatorResult::failed(
            AppCallError::MalformedReply,
            QStringLiteral("%1: the reply of %2 has no success flag or a field of the wrong type")
                .arg(operation, where));
    }
}

class HttpsCommunicatorClient final : public CommunicatorClient {
public:
    void setEndPoint(const QString& address) override { m_endPoint = address; }
    void setTimeOut(int32_t seconds) override { m_timeOut = seconds; }
    void setLogging(bool on) override { m_logging = on; }
    void setLogFolder(const QString& folder) override { m_logFolder = folder; }

    CommunicatorResult send(const QString& operation, const CommunicatorRequest& request) override {
        return post(operation, request.body());
    }

    CommunicatorResult slowResponse(float seconds) override {
        return post(QStringLiteral("SlowResponse"),
                    QJsonDocument(QJsonObject{{QStringLiteral("Seconds"), double(seconds)}})
                        .toJson(QJsonDocument::Compact));
    }

private:
    CommunicatorResult post(const QString& operation, const QByteArray& body) {
        const QUrl url = operationUrl(m_endPoint, operation);
        CommunicatorResult result;
        if (!url.isValid() || url.host().isEmpty()) {
            result = CommunicatorResult::failed(
                AppCallError::Transport,
                QStringLiteral("%1: the end point \"%2\" is not an address")
                    .arg(operation, m_endPoint));
        } else {
            result = exchange(url, operation, body);
        }
        log(operation, url, result);
        return result;
    }

    CommunicatorResult exchange(const QUrl& url, const QString& operation, const QByteArray& body) {
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        request.setSslConfiguration(sslConfiguration());
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply* const reply = m_network.post(request, body);
        bool timedOut = false;
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer timer;
        if (m_timeOut > 0) {
            timer.setSingleShot(true);
            QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
                timedOut = true;
                reply->abort();
            });
            timer.start(std::chrono::seconds(m_timeOut));
        }
        if (!reply->isFinished())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        const CommunicatorResult result = outcomeOf(*reply, operation, timedOut);
        reply->deleteLater();
        return result;
    }

    // The client's own log: the operation, the address and the outcome; never a body, which
    // holds the password.
    void log(const QString& operation, const QUrl& url, const CommunicatorResult& result) const {
        if (!m_logging)
            return;
        QString folder = m_logFolder;
        folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
        QDir().mkpath(folder);
        QFile file(QDir(folder).filePath(kLogFile));
        if (!file.open(QIODevice::Append | QIODevice::Text))
            return;
        const QString outcome =
            result.answered
                ? QStringLiteral("success=%1; errors=%2")
                      .arg(result.reply.success ? QStringLiteral("True") : QStringLiteral("False"))
                      .arg(result.reply.errors.size())
                : QStringLiteral("no reply; ErrNr=%1; ErrDesc=%2")
                      .arg(result.errorNumber)
                      .arg(result.errorText);
        const QString line = QStringLiteral("%1 %2 %3 %4\n")
                                 .arg(QDateTime::currentDateTime().toString(Qt::ISODate), operation,
                                      url.toString(QUrl::RemoveUserInfo), outcome);
        file.write(line.toUtf8());
    }

    QNetworkAccessManager m_network;
    QString m_endPoint;
    int32_t m_timeOut = 0;
    bool m_logging = false;
    QString m_logFolder;
};

} // namespace

std::unique_ptr<CommunicatorClient> MakeHttpsCommunicatorClient() {
    return std::make_unique<HttpsCommunicatorClient>();
}

} // namespace tally
