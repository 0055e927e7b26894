#include "communicator/HttpPost.h"
#include "appserver/AppServerStandIn.h"
#include "common/AppWire.h"
#include "fixtures/TestCertificates.h"
#include "support/TestHarness.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace tally;

namespace {

// A server on 127.0.0.1, on a thread of its own because the call blocks: it takes one
// connection, reads the request up to its body "{}" (or only its first bytes), answers with the
// given bytes and closes.
class CannedServer {
public:
    enum class Reads { Request, FirstBytes };

    explicit CannedServer(QByteArray answer, Reads reads = Reads::Request)
        : m_answer(std::move(answer)), m_reads(reads) {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(m_listener, 4) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            throw std::runtime_error("the canned server cannot listen");
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~CannedServer() {
        finish();
        ::close(m_listener);
    }
    void finish() {
        if (m_thread.joinable())
            m_thread.join();
    }
    QUrl url() const { return QUrl(QString("http://127.0.0.1:%1/api/Op").arg(m_port)); }
    // What the server read, once it is finished.
    const QByteArray& request() const { return m_request; }

private:
    void serve() {
        pollfd waiting{m_listener, POLLIN, 0};
        if (::poll(&waiting, 1, 30000) != 1)
            return;
        const int connection = ::accept(m_listener, nullptr, nullptr);
        char buffer[4096];
        while (!m_request.contains("\r\n\r\n{}")) {
            const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            m_request.append(buffer, n);
            if (m_reads == Reads::FirstBytes)
                break;
        }
        ::send(connection, m_answer.constData(), size_t(m_answer.size()), MSG_NOSIGNAL);
        ::close(connection);
    }

    QByteArray m_answer;
    Reads m_reads;
    int m_listener = -1;
    quint16 m_port = 0;
    std::thread m_thread;
    QByteArray m_request;
};

QByteArray manyHeaderLines(int count) {
    QByteArray lines;
    for (int i = 0; i < count; ++i)
        lines += "X-Filler: " + QByteArray(40, 'y') + "\r\n";
    return lines;
}

} // namespace

// Each way an HTTP/1.1 answer may carry its body gives the same body; a body past the limit,
// however it is framed, a head that does not end and an answer that is not HTTP fail the call.
// A redirect is an answer like any other status, never followed; an interim answer of any kind
// is passed over.
TEST(HttpPost, AnswersAreReadByTheirFramingAndBounded) {
    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    const QByteArray chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
    struct Case {
        const char* what;
        QByteArray answer;
        long error; // 0: answered
        int status;
        QByteArray body;
        const char* says = ""; // part of the error's text
    };
    const Case cases[] = {
        {"length", ok + "Content-Length: 5\r\n\r\nhello", 0, 200, "hello"},
        {"close", ok + "Connection: close\r\n\r\nhello there", 0, 200, "hello there"},
        {"chunked", chunked + "5;ext=1\r\nhello\r\n6\r\n there\r\n0\r\nX-T: 1\r\n\r\n", 0, 200,
         "hello there"},
        {"interim", "HTTP/1.1 100 Continue\r\n\r\n" + ok + "Content-Length: 2\r\n\r\nok", 0, 200,
         "ok"},
        {"interims 102 and 103",
         "HTTP/1.1 102 Processing\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </s>\r\n\r\n" + ok +
             "Content-Length: 2\r\n\r\nok",
         0, 200, "ok"},
        {"no reason", "HTTP/1.0 200\r\nContent-Length: 2\r\n\r\nok", 0, 200, "ok"},
        {"status", "HTTP/1.1 503 Busy\r\nContent-Length: 3\r\n\r\nno!", 0, 503, ""},
        {"redirect", "HTTP/1.1 307 Elsewhere\r\nLocation: http://127.0.0.1:1/api/Op\r\n\r\n", 0,
         307, ""},
        {"length over", ok + "Content-Length: 17\r\n\r\n", AppCallError::ReplyTooLarge, 0, ""},
        {"chunks over", chunked + "8\r\n12345678\r\n9\r\n123456789\r\n",
         AppCallError::ReplyTooLarge, 0, ""},
        {"chunk size past any length",
         chunked + "1\r\n{\r\n7fffffffffffffff\r\n" + QByteArray(40, 'x'),
         AppCallError::ReplyTooLarge, 0, ""},
        {"close over", ok + "\r\n" + QByteArray(17, 'x'), AppCallError::ReplyTooLarge, 0, ""},
        {"short", ok + "Content-Length: 9\r\n\r\nhello", AppCallError::Transport, 0, ""},
        {"nothing", "", AppCallError::Transport, 0, ""},
        {"not http", "SSH-2.0-OpenSSH\r\n\r\n", AppCallError::MalformedReply, 0, ""},
        {"long head", ok + manyHeaderLines(1500) + "\r\n{}", AppCallError::MalformedReply, 0, "",
         "64 KiB"},
        {"long head line", ok + "X-Filler: " + QByteArray(110 * 1000, 'y') + "\r\n\r\n{}",
         AppCallError::MalformedReply, 0, "", "64 KiB"},
        {"no version", "HTTP/zz\r\nContent-Length: 2\r\n\r\n{}", AppCallError::MalformedReply, 0,
         "", "status line"},
        {"interim, then no status", "HTTP/1.1 100 Continue\r\n\r\nHTTP/x 200\r\n\r\n{}",
         AppCallError::MalformedReply, 0, "", "status line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CannedServer server(c.answer);
        const HttpOutcome outcome =
            PostOnce(server.url(), "{}", QString(), {std::chrono::seconds(30), 16});
        EXPECT_EQ(outcome.errorNumber, c.error) << outcome.errorText.toStdString();
        EXPECT_TRUE(outcome.errorText.contains(c.says)) << outcome.errorText.toStdString();
        EXPECT_EQ(outcome.answered, c.error == 0);
        EXPECT_EQ(outcome.status, c.status);
        if (c.status == 200) {
            EXPECT_EQ(outcome.body, c.body);
        }
        server.finish();
        EXPECT_TRUE(server.request().startsWith("POST /api/Op HTTP/1.1\r\n"));
        EXPECT_TRUE(server.request().contains("\r\nContent-Length: 2\r\n"));
    }
}

// The user name and password written into the end point's address stay on this computer.
TEST(HttpPost, TheUserAndPasswordOfTheAddressAreNeverSent) {
    CannedServer server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    QUrl url = server.url();
    url.setUserName("club");
    url.setPassword("s3cret");
    const HttpOutcome outcome = PostOnce(url, "{}", QString(), {std::chrono::seconds(30), 16});
    EXPECT_TRUE(outcome.answered) << outcome.errorText.toStdString();
    server.finish();
    const QByteArray request = server.request().toLower();
    EXPECT_TRUE(request.startsWith("post /api/op http/1.1\r\n")) << request.toStdString();
    for (const QByteArray& secret :
         {QByteArray("authorization"), QByteArray("s3cret"), QByteArray("club"),
          QByteArray("club:s3cret").toBase64().toLower()})
        EXPECT_FALSE(request.contains(secret)) << secret.toStdString();
}

// Only a certificate that does not verify is told as refused: a server that drops the
// connection in the TLS handshake has shown none.
TEST(HttpPost, AHandshakeCutShortIsNoRefusedCertificate) {
    CannedServer dropping("", CannedServer::Reads::FirstBytes);
    QUrl url = dropping.url();
    url.setScheme("https");
    const HttpOutcome dropped = PostOnce(url, "{}", QString(), {std::chrono::seconds(30), 16});
    EXPECT_EQ(dropped.errorNumber, AppCallError::Transport) << dropped.errorText.toStdString();
    EXPECT_TRUE(dropped.errorText.contains("TLS handshake")) << dropped.errorText.toStdString();
    EXPECT_FALSE(dropped.errorText.contains("certificate", Qt::CaseInsensitive));

    // The stand-in's certificate, from an authority the call is not given.
    const tmtest::CertificateFiles untrusted =
        tmtest::MakeCertificates(tmtest::tempRoot() + "/pki", "server", "127.0.0.1");
    const sim::AppServerStandIn server(untrusted.certificate, untrusted.key);
    const HttpOutcome refused = PostOnce(QUrl(server.endPoint() + "api/IsSessionAlive"), "{}",
                                         QString(), {std::chrono::seconds(30), 16});
    EXPECT_EQ(refused.errorNumber, AppCallError::Certificate) << refused.errorText.toStdString();
    EXPECT_TRUE(server.requests().empty());
}
