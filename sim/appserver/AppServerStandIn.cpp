/*
 * Stands in for an HTTPS service on localhost: it records each complete request and answers it as
 * scripted for the operation, the last part of the path. The server and its sockets live in a
 * thread of their own, where serve() and answer() run. The public methods share the scripts, the
 * records and the held answers with that thread under one mutex. Sockets are touched in their
 * thread only, so release() and stop() post their work to it. The constructor waits until the port
 * is known.
 */
#include "appserver/AppServerStandIn.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QPointer>
#include <QRegularExpression>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <deque>
#include <future>
#include <mutex>
#include <stdexcept>

namespace tally::sim {

namespace {

constexpr qint64 kHugeBytes = qint64(1) << 30;

QByteArray httpResponse(int status, const QByteArray& body) {
    const QByteArray reason = status == 200 ? "OK" : "Internal Server Error";
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
           "\r\nContent-Type: application/json\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

QByteArray replyBody(const ScriptedReply& reply) {
    const bool success = reply.kind == ScriptedReply::Kind::Accept;
    const QJsonObject object{{QStringLiteral("Success"), success},
                             {QStringLiteral("ReplyText"), reply.replyText},
                             {QStringLiteral("Errors"), QJsonArray::fromStringList(reply.errors)}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray responseFor(const ScriptedReply& reply) {
    using Kind = ScriptedReply::Kind;
    switch (reply.kind) {
    case Kind::HttpError:
        // The body says success while the status says 500, so only a client that checks the status
        // sees a failure.
        return httpResponse(500, "{\"Success\":true}");
    case Kind::NotJson:
        return httpResponse(200, "<html>Service unavailable</html>");
    case Kind::TruncatedJson:
        // The object's keys are written in sorted order, so the first 9 bytes are {"Errors" and
        // nothing more. Content-Length is 9 too: the HTTP message is whole and only its JSON is
        // cut.
        return httpResponse(200, replyBody(ScriptedReply{}).left(9));
    case Kind::NoSuccessFlag:
        return httpResponse(200, "{\"ReplyText\":\"ok\",\"Errors\":[]}");
    default:
        return httpResponse(200, replyBody(reply));
    }
}

// The head of a huge reply and the start of its body; the rest of the body is filler.
QByteArray hugeReplyStart(ScriptedReply::Kind kind) {
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    switch (kind) {
    case ScriptedReply::Kind::HugeAnnounced:
        return head + "Content-Length: " + QByteArray::number(kHugeBytes) + "\r\n\r\n";
    case ScriptedReply::Kind::HugeStreamed:
        return head + "Connection: close\r\n\r\n";
    case ScriptedReply::Kind::ChunkOverflow:
        // A chunk of one byte, then one announcing 2^63 - 1: a client that adds the sizes in a
        // signed 64-bit number overflows it. The filler that follows, 2^30 bytes, never completes
        // that chunk.
        return head + "Transfer-Encoding: chunked\r\n\r\n1\r\n{\r\n7fffffffffffffff\r\n";
    default:
        return {};
    }
}

// A request's body on one line, the password hidden. Line breaks outside texts are white space
// in JSON (inside a text they are escaped), so they become spaces.
QByteArray loggedBody(const QByteArray& body) {
    // The pattern takes an escaped character as one unit, so a password written "a\"b" is replaced
    // up to its closing quote and not just to the inner one.
    static const QRegularExpression password(
        QStringLiteral(R"("Password"\s*:\s*"(?:[^"\\]|\\.)*")"));
    QString text = QString::fromUtf8(body);
    text.replace(password, QStringLiteral(R"("Password":"***")"));
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.toUtf8();
}

} // namespace

struct AppServerStandIn::Impl {
    QThread thread;
    QObject* context = nullptr; // lives in `thread`, owns the server and its sockets
    QSslServer* server = nullptr;
    quint16 port = 0;
    mutable std::mutex mutex;
    QHash<QString, ScriptedReply> scripts;
    QHash<QString, std::deque<ScriptedReply>> nextReplies; // taken before `scripts`
    std::vector<ReceivedRequest> received;
    // Answers that wait for `release`, in the order their requests came; under `mutex`, the
    // sockets touched in `thread` only.
    std::vector<std::pair<QPointer<QSslSocket>, ScriptedReply>> held;
    std::unique_ptr<QFile> log;           // under `mutex`
    QHash<QString, QJsonObject> sessions; // by SessionGUID: every accepted list, merged
    std::atomic<qint64> hugeBytes{0};

    // Writes a body of `total` bytes in pieces as the client takes them; closes after it.
    void stream(QSslSocket* socket, const QByteArray& head, qint64 total) {
        socket->write(head);
        auto left = std::make_shared<qint64>(total);
        // Runs once at the start and again whenever the socket has written encrypted bytes, adding
        // a piece only while less than 4 MiB waits. With pieces of 1 MiB the waiting data stays
        // below 5 MiB, however slow the client; the full 1 GiB takes 1024 pieces. When the client
        // leaves, the state check ends the filling.
        const auto more = [this, socket, left] {
            static const QByteArray piece(1 << 20, 'x');
            while (*left > 0 && socket->bytesToWrite() < 4 * piece.size() &&
                   socket->state() == QAbstractSocket::ConnectedState) {
                const qint64 n = std::min<qint64>(*left, piece.size());
                socket->write(piece.constData(), n);
                *left -= n;
                hugeBytes += n;
            }
            if (*left == 0)
                socket->disconnectFromHost();
        };
        QObject::connect(socket, &QSslSocket::encryptedBytesWritten, socket, more);
        more();
    }

    // Appends the item lists of an accepted initialize-session request to its session.
    void merge(const QByteArray& body) {
        const QJsonObject request = QJsonDocument::fromJson(body).object();
        QJsonObject& session = sessions[request.value(QStringLiteral("SessionGUID")).toString()];
        for (auto field = request.begin(); field != request.end(); ++field) {
            if (!field.value().isArray())
                continue;
            // Items are added without a look for duplicates: a list of 2 sent twice is kept as 4.
            // The caller holds `mutex`.
            QJsonArray items = session.value(field.key()).toArray();
            for (const QJsonValue& item : field.value().toArray())
                items.append(item);
            session.insert(field.key(), items);
        }
    }

    // Queued replies go first, each used once; after them the standing script applies, or a
    // default-built reply when there is none. With B and C queued over a script A, four requests
    // get B, C, A, A. It locks `mutex` itself, so the caller must not hold it.
    ScriptedReply scriptFor(const QString& operation) {
        const std::lock_guard lock(mutex);
        std::deque<ScriptedReply>& next = nextReplies[operation];
        if (!next.empty()) {
            const ScriptedReply reply = next.front();
            next.pop_front();
            return reply;
        }
        return scripts.value(operation);
    }

    void serve(QSslSocket* socket) {
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QSslSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
            if (headerEnd < 0)
                return;
            const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
            qsizetype length = 0;
            for (const QByteArray& line : lines)
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            // The 4 is the length of "\r\n\r\n". With the header end at 200 and a body of 50, the
            // request is complete at 254 bytes; until then each readyRead parses the buffer again
            // from its start.
            if (buffer->size() < headerEnd + 4 + length)
                return;
            const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
            const QString path = QString::fromLatin1(requestLine.value(1));
            const QString operation = path.section(QLatin1Char('/'), -1);
            const ScriptedReply reply = scriptFor(operation);
            {
                // Recorded before an answer goes out, so a client that has its answer already
                // finds its request in requests().
                const std::lock_guard lock(mutex);
                received.push_back({operation, buffer->mid(headerEnd + 4, length)});
                if (log) {
                    log->write(operation.toUtf8() + ' ' + loggedBody(received.back().body) + '\n');
                    log->flush();
                }
                // A held answer counts too: its lists are merged when the request comes, not when
                // the answer is released.
                if (operation == QStringLiteral("InitializeSession") &&
                    reply.kind == ScriptedReply::Kind::Accept)
                    merge(received.back().body);
                if (reply.held)
                    held.emplace_back(socket, reply);
            }
            buffer->clear();
            // The socket is the timer's context, so an answer whose socket is destroyed during the
            // delay is dropped with it.
            if (!reply.held)
                QTimer::singleShot(reply.delayMs, socket,
                                   [this, socket, reply] { answer(socket, reply); });
        });
    }

    void answer(QSslSocket* socket, const ScriptedReply& reply) {
        using Kind = ScriptedReply::Kind;
        if (reply.kind == Kind::Drop) {
            socket->abort();
            return;
        }
        if (reply.kind == Kind::Silent)
            return; // held open until the client gives up
        if (const QByteArray start = hugeReplyStart(reply.kind); !start.isEmpty()) {
            stream(socket, start, kHugeBytes);
            return;
        }
        // This closing waits until the reply is written out, unlike abort() above, which discards
        // what is pending.
        socket->write(responseFor(reply));
        socket->disconnectFromHost();
    }
};

AppServerStandIn::AppServerStandIn(const QString& certificatePath, const QString& keyPath,
                                   quint16 port)
    : m_impl(std::make_unique<Impl>()) {
    QFile keyFile(keyPath);
    if (!keyFile.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the key file " + keyPath.toStdString());
    const QByteArray keyPem = keyFile.readAll();
    // QSslKey must be told the algorithm and is null when the key is of another, so RSA is tried
    // after elliptic curve.
    QSslKey key(keyPem, QSsl::Ec, QSsl::Pem);
    if (key.isNull())
        key = QSslKey(keyPem, QSsl::Rsa, QSsl::Pem);
    const QList<QSslCertificate> chain = QSslCertificate::fromPath(certificatePath);
    if (key.isNull() || chain.isEmpty())
        throw std::runtime_error("no key or certificate in " + keyPath.toStdString() + ", " +
                                 certificatePath.toStdString());
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificateChain(chain);
    configuration.setPrivateKey(key);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);

    m_impl->thread.start();
    std::promise<quint16> listening;
    Impl* const impl = m_impl.get();
    // The server and its sockets live in the thread, under this context object.
    QObject* const context = new QObject;
    // Moved before work is posted to it, as invokeMethod() runs the call in the thread the object
    // lives in, and the server must be created there.
    context->moveToThread(&impl->thread);
    impl->context = context;
    QMetaObject::invokeMethod(context, [impl, context, configuration, port, &listening] {
        impl->server = new QSslServer(context);
        impl->server->setSslConfiguration(configuration);
        QObject::connect(impl->server, &QSslServer::pendingConnectionAvailable, impl->server,
                         [impl] {
                             while (QTcpSocket* socket = impl->server->nextPendingConnection())
                                 impl->serve(static_cast<QSslSocket*>(socket));
                         });
        // For a port of 0 the system chooses a free one, which serverPort() tells; a result of 0
        // therefore means that listening failed.
        listening.set_value(
            impl->server->listen(QHostAddress::LocalHost, port) ? impl->server->serverPort() : 0);
    });
    // Blocks until the thread has tried to listen, which also keeps `listening`, captured by
    // reference, alive for that call.
    m_impl->port = listening.get_future().get();
    if (m_impl->port == 0) {
        // The destructor does not run when the constructor throws, and a QThread must not be
        // destroyed while it runs.
        stop();
        throw std::runtime_error("the stand-in cannot listen on 127.0.0.1");
    }
}

AppServerStandIn::~AppServerStandIn() {
    stop();
}

void AppServerStandIn::stop() {
    QObject* const context = m_impl->context;
    // Deleting the context in its own thread takes the server and its sockets along as children.
    // It must come before quit(): without an event loop the blocking call would wait forever, as
    // it would when made from that thread itself.
    QMetaObject::invokeMethod(
        context, [context] { delete context; }, Qt::BlockingQueuedConnection);
    m_impl->thread.quit();
    m_impl->thread.wait();
}

quint16 AppServerStandIn::port() const {
    return m_impl->port;
}

QString AppServerStandIn::endPoint() const {
    return QStringLiteral("https://127.0.0.1:%1/").arg(m_impl->port);
}

void AppServerStandIn::script(const QString& operation, const ScriptedReply& reply) {
    const std::lock_guard lock(m_impl->mutex);
    m_impl->scripts.insert(operation, reply);
}

void AppServerStandIn::scriptNext(const QString& operation, std::vector<ScriptedReply> replies) {
    const std::lock_guard lock(m_impl->mutex);
    std::deque<ScriptedReply>& next = m_impl->nextReplies[operation];
    next.insert(next.end(), replies.begin(), replies.end());
}

int AppServerStandIn::heldAnswers() const {
    const std::lock_guard lock(m_impl->mutex);
    return int(m_impl->held.size());
}

void AppServerStandIn::release() {
    Impl* const impl = m_impl.get();
    std::vector<std::pair<QPointer<QSslSocket>, ScriptedReply>> answers;
    {
        const std::lock_guard lock(impl->mutex);
        // The swap empties `held` at once, though the answers go out only when the thread gets to
        // them, without their scripted delay.
        answers.swap(impl->held);
    }
    // A socket whose client gave up is gone by now: its answer has no one to go to.
    QMetaObject::invokeMethod(impl->context, [impl, answers = std::move(answers)] {
        for (const auto& [socket, reply] : answers)
            if (socket)
                impl->answer(socket, reply);
    });
}

qint64 AppServerStandIn::hugeBytesSent() const {
    // Counts the filler handed to the sockets over all huge replies, not what clients have read.
    return m_impl->hugeBytes;
}

void AppServerStandIn::logTo(const QString& path) {
    auto file = std::make_unique<QFile>(path);
    // Opened before the old log is given up, so a failure here leaves that one in use. Text
    // already in the file is kept.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append,
                    QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw std::runtime_error("cannot write the log " + path.toStdString() + ": " +
                                 file->errorString().toStdString());
    const std::lock_guard lock(m_impl->mutex);
    m_impl->log = std::move(file);
}

std::vector<ReceivedRequest> AppServerStandIn::requests() const {
    const std::lock_guard lock(m_impl->mutex);
    return m_impl->received;
}

QJsonObject AppServerStandIn::session(const QString& guid) const {
    const std::lock_guard lock(m_impl->mutex);
    // An unknown GUID gives an empty object.
    return m_impl->sessions.value(guid);
}

} // namespace tally::sim
