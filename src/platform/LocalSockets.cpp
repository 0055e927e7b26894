/*
 * Identifies the user behind a local socket and writes to the socket without blocking.
 * SocketWriter queues bytes and flushes at once; what the socket refuses stays queued until the
 * notifier calls flush again. Exceeding the limit is final: the queue is dropped and later sends
 * fail.
 */
#include "platform/LocalSockets.h"

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace tally {

bool PeerIsThisUser(qintptr descriptor) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials,
                     &length) != 0 ||
        length != sizeof credentials)
        return false;
    return credentials.uid == ::geteuid();
}

uint ThisUserId() {
    return ::geteuid();
}

SocketWriter::SocketWriter(qintptr descriptor, qsizetype limit)
    : m_fd(static_cast<int>(descriptor)), m_limit(limit),
      m_room(descriptor, QSocketNotifier::Write) {
    // A notifier starts enabled and would keep firing while the socket has room, so it is on only
    // while bytes wait.
    m_room.setEnabled(false);
    QObject::connect(&m_room, &QSocketNotifier::activated, &m_room, [this] { flush(); });
}

qint64 SendWithoutWaiting(qintptr descriptor, const QByteArray& bytes) {
    return ::send(int(descriptor), bytes.constData(), size_t(bytes.size()),
                  MSG_NOSIGNAL | MSG_DONTWAIT);
}

bool SocketWriter::send(const QByteArray& bytes) {
    // Checked before flushing: with a limit of 100 and 80 waiting, 30 more are refused even if the
    // socket has room by now.
    if (m_overflowed || m_pending.size() + bytes.size() > m_limit) {
        m_overflowed = true;
        m_pending.clear();
        m_room.setEnabled(false);
        return false;
    }
    m_pending += bytes;
    flush();
    return true;
}

void SocketWriter::flush() {
    while (!m_pending.isEmpty()) {
        const qint64 sent = SendWithoutWaiting(m_fd, m_pending);
        if (sent > 0) {
            // A send may be partial: if 4 of 10 bytes go, the other 6 are tried next.
            m_pending.remove(0, sent);
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            m_room.setEnabled(true);
            return;
        }
        m_pending.clear(); // the peer went, or its connection failed
    }
    m_room.setEnabled(false);
}

} // namespace tally
