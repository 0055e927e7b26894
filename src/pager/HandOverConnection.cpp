#include "pager/HandOverConnection.h"

#include "common/Log.h"
#include "pager/HandOverMessages.h"
#include "platform/WindowWait.h"

namespace tally {

HandOverConnection::HandOverConnection(std::unique_ptr<QLocalSocket> socket, QString peer)
    : m_socket(std::move(socket)), m_writer(m_socket->socketDescriptor(), kLongestBacklog),
      m_peer(std::move(peer)), m_reader(kLongestLine) {
    m_socket->setReadBufferSize(kLongestLine + 2);
    QLocalSocket* const raw = m_socket.get();
    // What a peer says is taken from the main loop, never inside a wait of the window's thread:
    // a message handled there could need the store whose sync that wait is for.
    QObject::connect(raw, &QLocalSocket::readyRead, raw, [this] { read(); });
    QObject::connect(raw, &QLocalSocket::disconnected, raw, [this] {
        fromMainLoop([this] {
            readNow(); // what the peer said before it went
            end();
        });
    });
}

void HandOverConnection::fromMainLoop(std::function<void()> step) {
    WindowWait::later(m_socket.get(),
                      [alive = std::weak_ptr<bool>(m_alive), step = std::move(step)] {
                          if (alive.lock())
                              step();
                      });
}

HandOverConnection::~HandOverConnection() {
    // The writer goes first, then the socket, which may still be handling a signal.
    QLocalSocket* const held = m_socket.release();
    held->disconnect();
    held->abort();
    held->deleteLater();
}

void HandOverConnection::read() {
    fromMainLoop([this] { readNow(); });
}

void HandOverConnection::readNow() {
    if (m_closing)
        return; // nothing more is taken from it
    const MessageLines lines = m_reader.take(*m_socket);
    if (!lines.messages.empty() && Messages)
        Messages(lines.messages);
    if (!lines.error.isEmpty())
        close(QStringLiteral("sent ") + lines.error);
}

void HandOverConnection::send(const QJsonObject& message) {
    if (m_closing)
        return;
    if (!m_writer.send(HandOverMessages::line(message)))
        close(QStringLiteral("reads nothing it is told"));
}

void HandOverConnection::close(const QString& why) {
    if (m_closing)
        return;
    m_closing = true;
    WriteErrorLog(QStringLiteral("Pager hand-over: ") + m_peer + QLatin1Char(' ') + why +
                  QStringLiteral("; its connection is closed"));
    WindowWait::later(m_socket.get(), [this, alive = std::weak_ptr<bool>(m_alive)] {
        if (alive.lock())
            end();
    });
}

void HandOverConnection::end() {
    if (m_ended)
        return;
    m_ended = true;
    if (Ended)
        Ended();
}

} // namespace tally
