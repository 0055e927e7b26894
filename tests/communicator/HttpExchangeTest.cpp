/*
 * Sends one POST at a time to a small local server that returns prepared bytes, and checks how
 * PostOnce reads the answer or fails. The server lives on the test's own thread, so it can accept
 * and reply only while PostOnce keeps the event loop running. Each case gets a new server and
 * therefore an empty request record.
 */
#include "common/AppWire.h"
#include "communicator/HttpExchange.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

using namespace tally;

namespace {

// A plain-HTTP server on 127.0.0.1 that answers every request with the given bytes and closes.
class CannedServer {
public:
    explicit CannedServer(QByteArray answer) : m_answer(std::move(answer)) {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            QTcpSocket* socket = m_server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                // The request may arrive in several pieces, so it is collected until the blank
                // line and the body "{}" are there. A test that posts another body would never be
                // answered.
                m_request += socket->readAll();
                if (!m_request.contains("\r\n\r\n{}"))
                    return;
                socket->write(m_answer);
                // The connection closes only after the pending bytes are written. That close is
                // also what ends a body sent without a length.
                socket->disconnectFromHost();
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        });
        // No port is given, so the system picks a free one, and url() is valid only after this
        // call.
        m_server.listen(QHostAddress::LocalHost);
    }
    QUrl url() const { return QUrl(QString("http://127.0.0.1:%1/api/Op").arg(m_server.serverPort())); }
    const QByteArray& request() const { return m_request; }

private:
    QTcpServer m_server;
    QByteArray m_answer;
    QByteArray m_request;
};

} // namespace

// Each way an HTTP/1.1 answer may carry its body gives the same body; a body past the limit,
// a head that does not end and an answer that is not HTTP fail the call.
TEST(HttpExchange, AnswersAreReadByTheirFramingAndBounded) {
    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    struct Case {
        const char* what;
        QByteArray answer;
        long error; // 0: answered
        int status;
        QByteArray body;
    };
    // The limit is 16 bytes, so each "over" case reaches 17, the chunked one as 8 + 9. "length
    // over" sends no body at all, so the declared length alone must cause the refusal. A body cut
    // short is a transport error, while a head that never ends counts as malformed.
    const Case cases[] = {
        {"length", ok + "Content-Length: 5\r\n\r\nhello", 0, 200, "hello"},
        {"close", ok + "Connection: close\r\n\r\nhello there", 0, 200, "hello there"},
        {"chunked",
         ok + "Transfer-Encoding: chunked\r\n\r\n5;ext=1\r\nhello\r\n6\r\n there\r\n0\r\nX-T: 1\r\n\r\n",
         0, 200, "hello there"},
        {"interim", "HTTP/1.1 100 Continue\r\n\r\n" + ok + "Content-Length: 2\r\n\r\nok", 0, 200,
         "ok"},
        {"status", "HTTP/1.1 503 Busy\r\nContent-Length: 3\r\n\r\nno!", 0, 503, ""},
        {"length over", ok + "Content-Length: 17\r\n\r\n", AppCallError::ReplyTooLarge, 0, ""},
        {"chunks over", ok + "Transfer-Encoding: chunked\r\n\r\n8\r\n12345678\r\n9\r\n123456789\r\n",
         AppCallError::ReplyTooLarge, 0, ""},
        {"close over", ok + "\r\n" + QByteArray(17, 'x'), AppCallError::ReplyTooLarge, 0, ""},
        {"short", ok + "Content-Length: 9\r\n\r\nhello", AppCallError::Transport, 0, ""},
        {"nothing", "", AppCallError::Transport, 0, ""},
        {"not http", "SSH-2.0-OpenSSH\r\n\r\n", AppCallError::MalformedReply, 0, ""},
        {"endless head", ok + "X: " + QByteArray(70000, 'y'), AppCallError::MalformedReply, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CannedServer server(c.answer);
        const HttpOutcome outcome =
            PostOnce(server.url(), "{}", QSslConfiguration(), std::chrono::seconds(30), 16);
        EXPECT_EQ(outcome.errorNumber, c.error) << outcome.errorText.toStdString();
        // Any HTTP status counts as answered, 503 included; a failed call leaves the status at 0.
        EXPECT_EQ(outcome.answered, c.error == 0);
        EXPECT_EQ(outcome.status, c.status);
        if (c.status == 200)
            EXPECT_EQ(outcome.body, c.body);
        // Checked for failed calls too, since the server replies only once it holds the full
        // request.
        EXPECT_TRUE(server.request().startsWith("POST /api/Op HTTP/1.1\r\n"));
        EXPECT_TRUE(server.request().contains("\r\nContent-Length: 2\r\n"));
    }
}
