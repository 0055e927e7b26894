// A job handed to a print server through the system's print library, against a print server of
// the test's own that makes the job and then takes its document too slowly.

#include "platform/PrintJob.h"

#include "support/ScopedEnvironment.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QStringList>
#include <arpa/inet.h>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace tally;

namespace {

constexpr quint16 kCreateJob = 0x0005;
constexpr quint16 kSendDocument = 0x0006;
constexpr quint16 kCancelJob = 0x0008;
constexpr quint16 kGetPrinterAttributes = 0x000b;
constexpr qint32 kJobId = 42;

// One IPP attribute: its tag, name and value.
QByteArray attribute(char tag, const QByteArray& name, const QByteArray& value) {
    QByteArray bytes(1, tag);
    bytes += char(name.size() >> 8);
    bytes += char(name.size() & 0xff);
    bytes += name;
    bytes += char(value.size() >> 8);
    bytes += char(value.size() & 0xff);
    return bytes + value;
}

QByteArray integer(qint32 value) {
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[3 - i] = char((value >> (8 * i)) & 0xff);
    return bytes;
}

// A print server on 127.0.0.1 that answers every request but a document's: it makes job 42, and
// leaves the document of a job unanswered, as a slow server does. What it was asked, in order.
class SlowPrintServer {
public:
    SlowPrintServer() {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(m_listener, 8) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            ADD_FAILURE() << "no listening socket";
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~SlowPrintServer() {
        m_stop = true;
        m_thread.join();
        for (const Client& client : m_clients)
            ::close(client.socket);
        ::close(m_listener);
    }
    SlowPrintServer(const SlowPrintServer&) = delete;
    SlowPrintServer& operator=(const SlowPrintServer&) = delete;

    quint16 port() const { return m_port; }
    // The operation and body of every request whose body arrived.
    QList<std::pair<quint16, QByteArray>> requests() const {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }

private:
    struct Client {
        int socket;
        QByteArray input;
        bool continued = false; // told to send the body of the request under way
    };

    void serve() {
        while (!m_stop) {
            std::vector<pollfd> waits{{m_listener, POLLIN, 0}};
            for (const Client& client : m_clients)
                waits.push_back({client.socket, POLLIN, 0});
            if (::poll(waits.data(), waits.size(), 20) <= 0)
                continue;
            if (waits[0].revents & POLLIN)
                m_clients.push_back({::accept(m_listener, nullptr, nullptr), {}, false});
            for (size_t i = 1; i < waits.size(); ++i) {
                if (!(waits[i].revents & (POLLIN | POLLHUP)))
                    continue;
                Client& client = m_clients[i - 1];
                char buffer[65536];
                const ssize_t got = ::recv(client.socket, buffer, sizeof buffer, 0);
                if (got > 0)
                    client.input.append(buffer, qsizetype(got));
                handle(client);
            }
        }
    }

    // Takes every whole request the client sent; answers all but a document's.
    void handle(Client& client) {
        for (;;) {
            const qsizetype end = client.input.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = client.input.left(end).toLower();
            if (head.contains("expect: 100-continue") && !client.continued) {
                send(client, "HTTP/1.1 100 Continue\r\n\r\n");
                client.continued = true;
            }
            QByteArray body;
            qsizetype used = 0;
            const qsizetype length = head.indexOf("content-length:");
            if (length >= 0) {
                const qsizetype size =
                    head.mid(length + 15, head.indexOf("\r\n", length) - length - 15)
                        .trimmed()
                        .toLongLong();
                if (client.input.size() < end + 4 + size)
                    return;
                body = client.input.mid(end + 4, size);
                used = end + 4 + size;
            } else {
                // A document goes in chunks; its first tells the operation.
                const qsizetype line = client.input.indexOf("\r\n", end + 4);
                if (line < 0)
                    return;
                const qsizetype size =
                    client.input.mid(end + 4, line - end - 4).toLongLong(nullptr, 16);
                if (client.input.size() < line + 2 + std::min<qsizetype>(size, 8))
                    return;
                body = client.input.mid(line + 2, size);
                used = client.input.size(); // the rest of the document is never read
            }
            client.input.remove(0, used);
            client.continued = false;
            if (body.size() < 8)
                return;
            const quint16 operation = quint16((uchar(body[2]) << 8) | uchar(body[3]));
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                m_requests.append({operation, body});
            }
            if (operation == kSendDocument)
                continue; // taken too slowly: never answered
            answer(client, operation, body.mid(4, 4));
        }
    }

    // The printer "Office" for a question about a printer, job 42 for a new job, success for a
    // cancel; "not found" for anything else.
    void answer(Client& client, quint16 operation, const QByteArray& requestId) {
        const bool known = operation == kCreateJob || operation == kCancelJob ||
                           operation == kGetPrinterAttributes;
        QByteArray ipp("\x02\x00", 2);
        ipp += known ? QByteArray("\x00\x00", 2) : QByteArray("\x04\x06", 2);
        ipp += requestId;
        ipp += '\x01';
        ipp += attribute('\x47', "attributes-charset", "utf-8");
        ipp += attribute('\x48', "attributes-natural-language", "en");
        if (operation == kCreateJob) {
            ipp += '\x02';
            ipp += attribute('\x21', "job-id", integer(kJobId));
        } else if (operation == kGetPrinterAttributes) {
            ipp += '\x04';
            ipp += attribute('\x45', "printer-uri-supported",
                             "ipp://127.0.0.1:" + QByteArray::number(m_port) + "/printers/Office");
            ipp += attribute('\x42', "printer-name", "Office");
            ipp += attribute('\x23', "printer-state", integer(3));
            ipp += attribute('\x22', "printer-is-accepting-jobs", QByteArray(1, '\x01'));
            ipp += attribute('\x49', "document-format-supported", "application/pdf");
        }
        ipp += '\x03';
        send(client, "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: " +
                         QByteArray::number(ipp.size()) + "\r\n\r\n" + ipp);
    }

    static void send(const Client& client, const QByteArray& bytes) {
        ::send(client.socket, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
    }

    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::vector<Client> m_clients;
    mutable std::mutex m_mutex;
    QList<std::pair<quint16, QByteArray>> m_requests;
    std::thread m_thread;
};

bool asked(const QList<std::pair<quint16, QByteArray>>& requests, quint16 operation,
           const QByteArray& attribute) {
    for (const auto& [asked, body] : requests)
        if (asked == operation && body.contains(attribute))
            return true;
    return false;
}

} // namespace

// The server makes the job with the copies asked for, then takes its document too slowly: the job
// is given up at the deadline, told as not printed, and cancelled on the server, so that a server
// that goes on taking it does not print it beside the director's second try.
TEST(PrintJob, AJobGivenUpAtTheDeadlineIsCancelledOnTheServer) {
    SlowPrintServer server;
    const tmtest::ScopedEnvironment cupsServer("CUPS_SERVER",
                                               QStringLiteral("127.0.0.1:%1").arg(server.port()));
    const QString failed =
        SubmitPrintJob("Office", QByteArray(300000, 'x'), "Hand records", 2, QDeadlineTimer(1500));
    EXPECT_TRUE(failed.startsWith("the document was not taken")) << failed.toStdString();
    const auto requests = server.requests();
    EXPECT_TRUE(asked(requests, kCreateJob, attribute('\x21', "copies", integer(2))))
        << "the copies asked for";
    QStringList seen; // the operations asked, for the failure's message
    for (const auto& request : requests)
        seen << QString::number(request.first, 16);
    EXPECT_TRUE(asked(requests, kCancelJob, attribute('\x21', "job-id", integer(kJobId))))
        << "operations asked: " << seen.join(' ').toStdString();
}
