#include "basestation/PtyStation.h"

#include "PtyLine.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace tally::sim {

namespace {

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

PtyStation::PtyStation(LineDevice& station, QString linkPath)
    : m_station(station), m_linkPath(std::move(linkPath)) {
    openLine();
}

void PtyStation::openLine() {
    const PtyEnds ends = OpenRawPty(m_linkPath);
    m_master = ends.master;
    m_slave = ends.slave;
    m_path = ends.path;
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
}

PtyStation::~PtyStation() {
    stop();
    closeLine();
}

void PtyStation::closeLine() {
    PtyEnds ends{m_master, m_slave, m_path};
    CloseRawPty(ends, m_linkPath);
    m_master = m_slave = -1;
}

void PtyStation::runCommands(QByteArray& pending, int replyFd) {
    for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
        const QByteArray command = pending.left(end).trimmed();
        pending.remove(0, end + 1);
        if (m_linkPath.isEmpty())
            continue;
        if (command == "vanish" && m_master >= 0) {
            closeLine();
            replyLine(replyFd, "VANISHED");
        } else if (command == "return" && m_master < 0) {
            {
                const std::lock_guard lock(m_mutex);
                m_station.lineReturned();
            }
            openLine();
            replyLine(replyFd, "RETURNED");
        }
    }
}

void PtyStation::serve(int commandFd, int replyFd) {
    char chunk[4096];
    QByteArray commands;
    while (m_master >= 0 || (!m_linkPath.isEmpty() && commandFd >= 0)) {
        pollfd watch[2] = {};
        nfds_t count = 0;
        pollfd* command = nullptr;
        pollfd* line = nullptr;
        if (commandFd >= 0)
            watch[count] = {commandFd, POLLIN, 0}, command = &watch[count++];
        if (m_master >= 0)
            watch[count] = {m_master, POLLIN, 0}, line = &watch[count++];
        const int ready = ::poll(watch, count, -1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (command && command->revents) {
            const ssize_t got = ::read(commandFd, chunk, sizeof chunk);
            if (got <= 0)
                return;
            commands.append(chunk, got);
            runCommands(commands, replyFd);
            continue; // the line may be another one now
        }
        if (!line || !(line->revents & POLLIN))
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
            replyLine(replyFd, "VANISHED");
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
