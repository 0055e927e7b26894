#include "pager/PtyPager.h"

#include "PtyLine.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace tally::sim {

PtyPager::PtyPager(PagerStation& station, int lateMs, QString linkPath)
    : m_station(station), m_late(lateMs), m_linkPath(std::move(linkPath)) {
    openLine();
}

PtyPager::~PtyPager() {
    stop();
    closeLine();
}

void PtyPager::openLine() {
    const PtyEnds ends = OpenRawPty(m_linkPath);
    m_master = ends.master;
    m_slave = ends.slave;
    m_path = ends.path;
}

void PtyPager::closeLine() {
    if (m_master < 0)
        return;
    PtyEnds ends{m_master, m_slave, m_path};
    CloseRawPty(ends, m_linkPath);
    m_master = m_slave = -1;
    // Answers the transmitter still held go with it.
    m_station.releaseLate();
    m_lateDue.clear();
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

int PtyPager::msUntilLate() const {
    if (m_lateDue.empty())
        return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_lateDue.front() -
                                                                   std::chrono::steady_clock::now());
    return static_cast<int>(std::max<long long>(left.count(), 0));
}

void PtyPager::sendDueLate() {
    const Moment now = std::chrono::steady_clock::now();
    while (!m_lateDue.empty() && m_lateDue.front() <= now) {
        m_lateDue.pop_front();
        send(m_station.releaseFirstLate());
    }
}

void PtyPager::runCommands(QByteArray& pending, int replyFd) {
    for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
        const QByteArray command = pending.left(end).trimmed();
        pending.remove(0, end + 1);
        if (command == "vanish" && m_master >= 0 && !m_linkPath.isEmpty()) {
            drainLine();
            closeLine();
            replyLine(replyFd, "VANISHED");
        } else if (command == "return" && m_master < 0) {
            openLine();
            replyLine(replyFd, "RETURNED");
        }
    }
}

void PtyPager::serve(int commandFd, int replyFd) {
    char chunk[4096];
    QByteArray commands;
    for (;;) {
        int timeout = -1;
        {
            const std::lock_guard lock(m_mutex);
            sendDueLate();
            timeout = msUntilLate();
        }
        pollfd watch[2] = {};
        nfds_t count = 0;
        pollfd* command = nullptr;
        pollfd* line = nullptr;
        if (commandFd >= 0)
            watch[count] = {commandFd, POLLIN, 0}, command = &watch[count++];
        if (m_master >= 0)
            watch[count] = {m_master, POLLIN, 0}, line = &watch[count++];
        const int ready = ::poll(watch, count, timeout);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return;
        if (command && command->revents) {
            const ssize_t got = ::read(commandFd, chunk, sizeof chunk);
            if (got <= 0)
                return;
            const std::lock_guard lock(m_mutex);
            commands.append(chunk, got);
            runCommands(commands, replyFd);
            continue; // the line may be another one now
        }
        if (!line || !(line->revents & POLLIN))
            continue;
        const ssize_t got = ::read(m_master, chunk, sizeof chunk);
        if (got <= 0)
            continue;
        const std::lock_guard lock(m_mutex);
        take(QByteArray(chunk, got));
    }
}

void PtyPager::take(const QByteArray& bytes) {
    const int heldBefore = m_station.lateCount();
    send(m_station.receive(bytes));
    for (int i = heldBefore; i < m_station.lateCount(); ++i)
        m_lateDue.push_back(std::chrono::steady_clock::now() + m_late);
}

void PtyPager::drainLine() {
    char chunk[4096];
    for (;;) {
        pollfd watch{m_master, POLLIN, 0};
        if (::poll(&watch, 1, 0) <= 0 || !(watch.revents & POLLIN))
            return;
        const ssize_t got = ::read(m_master, chunk, sizeof chunk);
        if (got <= 0)
            return;
        take(QByteArray(chunk, got));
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
