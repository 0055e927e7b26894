#include "basestation/PtyStation.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace tally::sim {

namespace {

[[noreturn]] void systemFailure(const char* what) {
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

void writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.constData() + done, bytes.size() - done);
        if (put > 0) {
            done += put;
            continue;
        }
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0 && errno == EAGAIN) {
            pollfd watch{fd, POLLOUT, 0};
            ::poll(&watch, 1, 100);
            continue;
        }
        return; // the other side is gone; its program sees that on its own
    }
}

} // namespace

PtyStation::PtyStation(LineDevice& station) : m_station(station) {
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0)
        systemFailure("posix_openpt");
    char name[128] = {};
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0 ||
        ::ptsname_r(m_master, name, sizeof name) != 0) {
        ::close(m_master);
        systemFailure("pseudo-terminal setup");
    }
    m_path = QString::fromLocal8Bit(name);
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slave < 0) {
        ::close(m_master);
        systemFailure("open pseudo-terminal");
    }
    // Raw from the start: no echo, no line editing, before any program opens the line.
    termios attributes{};
    ::tcgetattr(m_slave, &attributes);
    ::cfmakeraw(&attributes);
    ::tcsetattr(m_slave, TCSANOW, &attributes);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
}

PtyStation::~PtyStation() {
    stop();
    closeLine();
}

void PtyStation::closeLine() {
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
    m_master = -1;
    m_slave = -1;
}

void PtyStation::serve(int stopFd) {
    char chunk[4096];
    while (m_master >= 0) {
        pollfd watch[2] = {{m_master, POLLIN, 0}, {stopFd, POLLIN, 0}};
        const int ready = ::poll(watch, stopFd >= 0 ? 2 : 1, -1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (stopFd >= 0 && watch[1].revents) {
            const ssize_t got = ::read(stopFd, chunk, sizeof chunk);
            if (got <= 0)
                return;
        }
        if (!(watch[0].revents & POLLIN))
            continue;
        const ssize_t got = ::read(m_master, chunk, sizeof chunk);
        if (got <= 0)
            continue;
        QByteArray answers;
        bool gone = false;
        {
            const std::lock_guard lock(m_mutex);
            answers = m_station.receive(QByteArray(chunk, got));
            gone = m_station.portGone();
        }
        writeAll(m_master, answers);
        if (gone) {
            closeLine();
            return;
        }
    }
}

void PtyStation::start() {
    if (m_thread.joinable())
        return;
    if (::pipe2(m_stopPipe, O_CLOEXEC) != 0)
        systemFailure("pipe");
    m_thread = std::thread([this] { serve(m_stopPipe[0]); });
}

void PtyStation::stop() {
    if (!m_thread.joinable())
        return;
    ::close(m_stopPipe[1]);
    m_thread.join();
    ::close(m_stopPipe[0]);
    m_stopPipe[0] = m_stopPipe[1] = -1;
}

} // namespace tally::sim
