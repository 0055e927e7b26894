#include "pager/PtyPager.h"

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

} // namespace

PtyPager::PtyPager(PagerStation& station, int lateMs) : m_station(station), m_lateMs(lateMs) {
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
    // The transmitter keeps its own handle, so the line stays up while programs open and
    // close it; raw from the start, before any program opens it.
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slave < 0) {
        ::close(m_master);
        systemFailure("open pseudo-terminal");
    }
    termios attributes{};
    ::tcgetattr(m_slave, &attributes);
    ::cfmakeraw(&attributes);
    ::tcsetattr(m_slave, TCSANOW, &attributes);
}

PtyPager::~PtyPager() {
    stop();
    ::close(m_master);
    ::close(m_slave);
}

void PtyPager::send(const std::vector<QByteArray>& writes) {
    for (const QByteArray& bytes : writes) {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t put = ::write(m_master, bytes.constData() + done, bytes.size() - done);
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                return; // the other side is gone
            done += put;
        }
    }
}

void PtyPager::serve(int stopFd) {
    char chunk[4096];
    for (;;) {
        bool late = false;
        {
            const std::lock_guard lock(m_mutex);
            late = m_station.hasLate();
        }
        pollfd watch[2] = {{m_master, POLLIN, 0}, {stopFd, POLLIN, 0}};
        const int ready = ::poll(watch, stopFd >= 0 ? 2 : 1, late ? m_lateMs : -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return;
        if (ready == 0) {
            const std::lock_guard lock(m_mutex);
            send(m_station.releaseLate());
            continue;
        }
        if (stopFd >= 0 && watch[1].revents && ::read(stopFd, chunk, sizeof chunk) <= 0)
            return;
        if (!(watch[0].revents & POLLIN))
            continue;
        const ssize_t got = ::read(m_master, chunk, sizeof chunk);
        if (got <= 0)
            continue;
        const std::lock_guard lock(m_mutex);
        send(m_station.receive(QByteArray(chunk, got)));
    }
}

void PtyPager::start() {
    if (m_thread.joinable())
        return;
    if (::pipe2(m_stopPipe, O_CLOEXEC) != 0)
        systemFailure("pipe");
    m_thread = std::thread([this] { serve(m_stopPipe[0]); });
}

void PtyPager::stop() {
    if (!m_thread.joinable())
        return;
    ::close(m_stopPipe[1]);
    m_thread.join();
    ::close(m_stopPipe[0]);
    m_stopPipe[0] = m_stopPipe[1] = -1;
}

} // namespace tally::sim
