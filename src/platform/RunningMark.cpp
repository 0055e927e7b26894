#include "platform/RunningMark.h"

#include <QCryptographicHash>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace tally {

namespace {

// The abstract name (a leading NUL) of the mark: the user and a digest of the lock's path,
// which may be longer than a socket's name holds.
sockaddr_un addressOf(const QString& lockPath, socklen_t& length) {
    const QByteArray name =
        "tallymaker-lock-" + QByteArray::number(::geteuid()) + '-' +
        QCryptographicHash::hash(lockPath.toUtf8(), QCryptographicHash::Sha256).toHex();
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.constData(), size_t(name.size()));
    length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return address;
}

FileHandle newSocket() {
    return FileHandle(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
}

// Whether the process bound at `address` runs as this user: asked by connecting, which never
// waits (a non-blocking local socket is connected at once or refused).
RunningMark::State holderOf(const sockaddr_un& address, socklen_t length) {
    const FileHandle probe = newSocket();
    if (!probe.valid() ||
        ::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0)
        return RunningMark::State::NotTellable;
    struct ucred peer {};
    socklen_t size = sizeof peer;
    if (::getsockopt(probe.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return RunningMark::State::NotTellable;
    return peer.uid == ::geteuid() ? RunningMark::State::HeldByUser
                                   : RunningMark::State::NotTellable;
}

} // namespace

RunningMark::RunningMark(const QString& lockPath) {
    socklen_t length = 0;
    const sockaddr_un address = addressOf(lockPath, length);
    FileHandle socket = newSocket();
    if (!socket.valid())
        return;
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        m_state = errno == EADDRINUSE ? holderOf(address, length) : State::NotTellable;
        return;
    }
    // Checkers' connections wait in the queue until the holder drops them (dropCheckers()).
    constexpr int kQueue = 64;
    if (::listen(socket.get(), kQueue) != 0)
        return;
    m_socket = std::move(socket);
    m_state = State::Taken;
}

void RunningMark::dropCheckers() const {
    if (!m_socket.valid())
        return;
    // Non-blocking: ends at once when no checker waits.
    for (int dropped = 0; dropped < 1024; ++dropped) {
        const FileHandle checker(::accept4(m_socket.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!checker.valid())
            return;
    }
}

bool RunningMark::heldByUser(const QString& lockPath) {
    socklen_t length = 0;
    const sockaddr_un address = addressOf(lockPath, length);
    return holderOf(address, length) == State::HeldByUser;
}

} // namespace tally
