#pragma once

#include <QByteArray>
#include <QSocketNotifier>
#include <QtGlobal>

namespace tally {

// Whether the process at the other end of the connected local socket `descriptor` runs as this
// process's user; false when the system cannot tell.
bool PeerIsThisUser(qintptr descriptor);
// This process's user, as the system numbers it.
uint ThisUserId();

// Sends what the connected local socket `descriptor` takes of `bytes` now, never waiting for
// room and raising no signal when the peer went: the count sent, or -1 with errno (EAGAIN when
// the socket has no room).
qint64 SendWithoutWaiting(qintptr descriptor, const QByteArray& bytes);

// What is written to one connected local socket, past the socket's own writing: a write that
// meets a peer that went makes a Qt socket drop what it had not read yet, and what the peer said
// before it went still counts. Nothing here waits: what the socket cannot take now is kept and
// written when the system has room. A peer that went raises no signal (the reading finds it).
class SocketWriter final {
public:
    // At most `limit` bytes wait for a peer that does not read.
    SocketWriter(qintptr descriptor, qsizetype limit);
    SocketWriter(const SocketWriter&) = delete;
    SocketWriter& operator=(const SocketWriter&) = delete;

    // False when more than the limit would wait: the peer reads nothing and its connection is of
    // no further use. What is written to a peer that went is dropped.
    bool send(const QByteArray& bytes);
    qsizetype waiting() const { return m_pending.size(); }
    // Whether it waits for the socket to take more: only while something waits.
    bool awaitsRoom() const { return m_room.isEnabled(); }

private:
    // Writes what the socket takes now; what a peer that went cannot take is dropped.
    void flush();

    const int m_fd;
    const qsizetype m_limit;
    QByteArray m_pending;
    QSocketNotifier m_room;
    bool m_overflowed = false;
};

} // namespace tally
