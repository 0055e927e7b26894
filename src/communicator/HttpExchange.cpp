/*
 * Sends one JSON POST over a plain or TLS socket and waits in a local event loop for the outcome.
 * Socket signals fill a buffer, and a small state machine reads the head from it, then the body by
 * announced length, by chunks, or up to the close of the connection. Success, error, time-out and
 * close all end in one place where the first outcome stands, and that stops the loop.
 */
#include "communicator/HttpExchange.h"

#include "common/AppWire.h"

#include <QEventLoop>
#include <QSslSocket>
#include <QTimer>

namespace tally {

namespace {

constexpr qsizetype kMaxHead = 64 * 1024;

// Reads one HTTP/1.1 answer from a socket that the server may close at any point.
class Exchange {
public:
    Exchange(const QUrl& url, const QByteArray& body, qint64 maxBody)
        : m_url(url), m_body(body), m_maxBody(maxBody) {}

    HttpOutcome run(const QSslConfiguration& tls, std::chrono::seconds timeOut) {
        const bool secure = m_url.scheme() == QLatin1String("https");
        QObject::connect(&m_socket, &QSslSocket::encrypted, [this] { sendRequest(); });
        // On TLS the socket reports connected before the handshake, so the request then waits for
        // the encrypted signal; a plain connection sends at once.
        QObject::connect(&m_socket, &QSslSocket::connected, [this, secure] {
            if (!secure)
                sendRequest();
        });
        QObject::connect(&m_socket, &QSslSocket::readyRead, [this] { received(); });
        QObject::connect(&m_socket, &QSslSocket::disconnected, [this] { closed(); });
        QObject::connect(&m_socket, &QSslSocket::errorOccurred,
                         [this](QAbstractSocket::SocketError error) { socketError(error); });
        QTimer timer;
        // Started before connecting and not restarted by arriving data, the timer limits the whole
        // exchange. Zero seconds sets no limit.
        if (timeOut.count() > 0) {
            timer.setSingleShot(true);
            QObject::connect(&timer, &QTimer::timeout, [this] {
                fail(AppCallError::TimedOut, QStringLiteral("no reply within the time-out"));
            });
            timer.start(timeOut);
        }
        const quint16 port = quint16(m_url.port(secure ? 443 : 80));
        if (secure) {
            // The configuration must be in place before the handshake starts.
            m_socket.setSslConfiguration(tls);
            m_socket.connectToHostEncrypted(m_url.host(), port);
        } else {
            m_socket.connectToHost(m_url.host(), port);
        }
        // A connection attempt can fail before the loop runs. Quitting a loop that has not started
        // has no effect, so entering it then would wait with nothing left to end it.
        if (!m_finished)
            m_loop.exec(QEventLoop::ExcludeUserInputEvents);
        // This removes the signal handlers, not the connection; abort() then closes the socket
        // without calling back into a finished exchange.
        m_socket.disconnect();
        m_socket.abort();
        return m_outcome;
    }

private:
    // Head lasts until the final answer's blank line; the other stages are the three ways to find
    // the end of the body.
    enum class Stage { Head, Length, Chunked, UntilClose };

    void sendRequest() {
        QByteArray path = m_url.path(QUrl::FullyEncoded).toLatin1();
        if (path.isEmpty())
            path = "/";
        if (m_url.hasQuery())
            path += '?' + m_url.query(QUrl::FullyEncoded).toLatin1();
        // The Host header keeps a port given in the address, but not a user name or password.
        const QByteArray host =
            m_url.adjusted(QUrl::RemoveUserInfo).authority(QUrl::FullyEncoded).toLatin1();
        m_socket.write("POST " + path + " HTTP/1.1\r\nHost: " + host +
                       "\r\nContent-Type: application/json\r\nAccept: application/json"
                       "\r\nContent-Length: " +
                       QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n" +
                       m_body);
    }

    void fail(long number, const QString& text) {
        finish({false, 0, {}, number, text});
    }
    // Later events are expected, such as the close that follows a complete reply, and must not
    // replace the outcome.
    void finish(HttpOutcome outcome) {
        if (m_finished)
            return;
        m_finished = true;
        m_outcome = std::move(outcome);
        m_loop.quit();
    }
    void answered() { finish({true, m_status, std::move(m_content), 0, {}}); }

    void tooLarge(qint64 size) {
        fail(AppCallError::ReplyTooLarge,
             QStringLiteral("the reply holds %1 bytes or more, more than the %2 accepted")
                 .arg(size)
                 .arg(m_maxBody));
    }
    void malformed(const QString& what) {
        fail(AppCallError::MalformedReply, QStringLiteral("the answer is not HTTP: ") + what);
    }

    void received() {
        m_buffer += m_socket.readAll();
        process();
    }

    // Takes what the buffer holds as far as it goes.
    void process() {
        // One read can bring the head and several chunks, so parsing goes on until more bytes are
        // needed or the exchange is finished.
        while (!m_finished) {
            switch (m_stage) {
            case Stage::Head:
                if (!parseHead())
                    return;
                break;
            case Stage::Length:
                // Nothing is taken until the whole body is here. A length of 0 is answered at
                // once.
                if (m_buffer.size() < m_remaining)
                    return;
                m_content = m_buffer.left(m_remaining);
                answered();
                return;
            case Stage::UntilClose:
                // Checked as data arrives, so that a server that keeps sending is cut off before
                // it closes.
                if (m_buffer.size() > m_maxBody)
                    tooLarge(m_buffer.size());
                return;
            case Stage::Chunked:
                if (!parseChunk())
                    return;
                break;
            }
        }
    }

    // False while the head is incomplete.
    bool parseHead() {
        const qsizetype end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            if (m_buffer.size() > kMaxHead)
                malformed(QStringLiteral("its head is longer than %1 bytes").arg(kMaxHead));
            return false;
        }
        // Splitting at the line feed leaves a carriage return on the lines, which the trimming
        // below removes.
        const QList<QByteArray> lines = m_buffer.left(end).split('\n');
        m_buffer.remove(0, end + 4);
        const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
        bool numeric = false;
        // "HTTP/1.1 200 OK" gives 200 from the second part. A missing part reads as empty and
        // fails the number test.
        m_status = statusLine.value(1).toInt(&numeric);
        if (!statusLine.value(0).startsWith("HTTP/1.") || !numeric) {
            malformed(QStringLiteral("the status line is \"%1\"")
                          .arg(QString::fromLatin1(lines.value(0).trimmed().left(80))));
            return false;
        }
        // The stage stays Head and the interim head has left the buffer, so the next pass reads
        // the following head.
        if (m_status >= 100 && m_status < 200)
            return true; // an interim answer: the real one follows
        // Any other status, a redirect included, goes to the caller as an answer with empty
        // content.
        if (m_status != 200) {
            answered(); // its body does not matter
            return false;
        }
        qint64 length = -1;
        bool chunked = false;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-length") {
                bool ok = false;
                const qint64 announced = value.toLongLong(&ok);
                // A repeated Content-Length is accepted only when it has the same value.
                if (!ok || announced < 0 || (length >= 0 && announced != length)) {
                    malformed(QStringLiteral("its Content-Length is \"%1\"")
                                  .arg(QString::fromLatin1(value.left(40))));
                    return false;
                }
                length = announced;
            } else if (name == "transfer-encoding") {
                chunked = value.toLower().contains("chunked");
            }
        }
        // Chunked coding takes precedence over a Content-Length, as HTTP/1.1 requires.
        if (chunked) {
            m_stage = Stage::Chunked;
        } else if (length >= 0) {
            // An announced length over the limit is refused without waiting for the body.
            if (length > m_maxBody) {
                tooLarge(length);
                return false;
            }
            m_stage = Stage::Length;
            m_remaining = length;
        } else {
            m_stage = Stage::UntilClose;
        }
        return true;
    }

    // One chunk, or the end of the chunks; false while it is incomplete.
    bool parseChunk() {
        const qsizetype lineEnd = m_buffer.indexOf("\r\n");
        if (lineEnd < 0) {
            if (m_buffer.size() > kMaxHead)
                malformed(QStringLiteral("a chunk size line is too long"));
            return false;
        }
        QByteArray sizeText = m_buffer.left(lineEnd);
        if (const qsizetype extension = sizeText.indexOf(';'); extension >= 0)
            sizeText.truncate(extension);
        bool ok = false;
        // Sizes are hexadecimal, and anything after a semicolon was cut off: "1A;x=1" means 26
        // bytes.
        const qint64 size = sizeText.trimmed().toLongLong(&ok, 16);
        if (!ok || size < 0) {
            malformed(QStringLiteral("a chunk size is \"%1\"")
                          .arg(QString::fromLatin1(sizeText.left(40))));
            return false;
        }
        if (m_content.size() + size > m_maxBody) {
            tooLarge(m_content.size() + size);
            return false;
        }
        if (size == 0) {
            // The last chunk: the body is whole; trailers, if any, are not used.
            answered();
            return false;
        }
        // The chunk needs its size line, its data and a line end: for "1A;x=1" that is 6 + 2 + 26
        // + 2 = 36 bytes. Until then the buffer is untouched and the size line is read again.
        if (m_buffer.size() < lineEnd + 2 + size + 2)
            return false;
        m_content += m_buffer.mid(lineEnd + 2, size);
        m_buffer.remove(0, lineEnd + 2 + size + 2);
        return true;
    }

    void closed() {
        if (m_finished)
            return;
        // The last bytes may still be unread when the close is reported, and they can complete the
        // answer.
        m_buffer += m_socket.readAll();
        process();
        if (m_finished)
            return;
        // Without a length or chunks, the close is what marks the end of the body.
        if (m_stage == Stage::UntilClose) {
            m_content = std::move(m_buffer);
            answered();
        } else if (m_stage == Stage::Head && m_buffer.isEmpty() && m_status == 0) {
            fail(AppCallError::Transport,
                 QStringLiteral("the server closed the connection without answering"));
        } else {
            fail(AppCallError::Transport,
                 QStringLiteral("the server closed the connection before its answer was complete"));
        }
    }

    void socketError(QAbstractSocket::SocketError error) {
        // A close by the server can be a proper end of the answer, so it is judged by the stage
        // reached. The disconnected signal that follows finds the exchange finished.
        if (error == QAbstractSocket::RemoteHostClosedError) {
            closed();
            return;
        }
        fail(error == QAbstractSocket::SslHandshakeFailedError ? AppCallError::Certificate
                                                               : AppCallError::Transport,
             m_socket.errorString());
    }

    QUrl m_url;
    QByteArray m_body;
    qint64 m_maxBody;
    QSslSocket m_socket;
    QEventLoop m_loop;
    bool m_finished = false;
    HttpOutcome m_outcome;
    Stage m_stage = Stage::Head;
    QByteArray m_buffer;
    QByteArray m_content;
    qint64 m_remaining = 0;
    int m_status = 0;
};

} // namespace

// Blocks until there is an outcome, while timers and other sockets of the thread keep running. The
// TLS configuration matters only for https addresses.
HttpOutcome PostOnce(const QUrl& url, const QByteArray& body, const QSslConfiguration& tls,
                     std::chrono::seconds timeOut, qint64 maxBody) {
    Exchange exchange(url, body, maxBody);
    return exchange.run(tls, timeOut);
}

} // namespace tally
