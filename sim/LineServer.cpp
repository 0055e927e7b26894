/*
 * Runs a simulated device's line from one poll loop, which waits on a command descriptor and on
 * the pseudo-terminal together. Bytes from the program go to the `received` hook and command lines
 * to runCommands(), and either can end in the line being unplugged. The optional `m_line` is the
 * whole plugged state, so the loop looks at it afresh each round. start() runs that loop in a
 * thread with a pipe for commands, and stop() ends it by closing the pipe.
 */
#include "LineServer.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <utility>

namespace tally::sim {

namespace {

// One line to the controlling program on `fd` (-1: nobody listens).
void replyLine(int fd, const char* line) {
    if (fd < 0)
        return;
    const std::string text = std::string(line) + "\n";
    [[maybe_unused]] const ssize_t put = ::write(fd, text.data(), text.size());
}

} // namespace

LineServer::LineServer(QString linkPath, PtyLine::Writes writes, Hooks hooks)
    : m_linkPath(std::move(linkPath)), m_writes(writes), m_hooks(std::move(hooks)) {
    plugIn();
}

LineServer::~LineServer() {
    // The thread uses `m_line` and the hooks, so it must have ended before the members are
    // destroyed.
    stop();
}

void LineServer::plugIn() {
    m_line.emplace(m_linkPath, m_writes);
    m_path = m_line->path();
}

void LineServer::unplug(int replyFd) {
    m_line.reset();
    replyLine(replyFd, "VANISHED");
}

void LineServer::runCommands(QByteArray& pending, int replyFd) {
    // Only text up to a line end is taken; a command cut by the read stays in `pending`. "van" and
    // then "ish\n" run one vanish.
    for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
        const QByteArray command = pending.left(end).trimmed();
        pending.remove(0, end + 1);
        if (command != "vanish" && command != "return") {
            if (m_hooks.command && !command.isEmpty())
                m_hooks.command(command, replyFd);
            continue;
        }
        if (m_linkPath.isEmpty())
            continue;
        if (command == "vanish" && m_line) {
            if (m_hooks.vanishing)
                m_hooks.vanishing(*m_line);
            unplug(replyFd);
        } else if (command == "return" && !m_line) {
            if (m_hooks.returning)
                m_hooks.returning();
            plugIn();
            replyLine(replyFd, "RETURNED");
        }
    }
}

void LineServer::serve(int commandFd, int replyFd) {
    QByteArray commands;
    // Without a line the loop goes on only while a "return" can still come, which takes a link
    // path and a command descriptor.
    while (m_line || (!m_linkPath.isEmpty() && commandFd >= 0)) {
        const int timeout = m_hooks.idle ? m_hooks.idle(m_line ? &*m_line : nullptr) : -1;
        pollfd watch[2] = {};
        nfds_t count = 0;
        pollfd* command = nullptr;
        pollfd* line = nullptr;
        if (commandFd >= 0)
            watch[count] = {commandFd, POLLIN, 0}, command = &watch[count++];
        if (m_line)
            watch[count] = {m_line->fd(), POLLIN, 0}, line = &watch[count++];
        const int ready = ::poll(watch, count, timeout);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (command && command->revents) {
            char chunk[4096];
            const ssize_t got = ::read(commandFd, chunk, sizeof chunk);
            // The end of the pipe, which stop() causes by closing the write end, lands here.
            if (got <= 0)
                return;
            commands.append(chunk, got);
            runCommands(commands, replyFd);
            continue; // the line may be another one now
        }
        if (!line || !(line->revents & POLLIN))
            continue;
        const QByteArray bytes = m_line->read();
        if (!bytes.isEmpty() && !m_hooks.received(*m_line, bytes))
            unplug(replyFd);
    }
}

void LineServer::start() {
    if (m_thread.joinable())
        return;
    if (::pipe2(m_stopPipe, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    m_thread = std::thread([this] { serve(m_stopPipe[0]); });
}

void LineServer::stop() {
    if (!m_thread.joinable())
        return;
    ::close(m_stopPipe[1]);
    // The read end is closed only after the join, as the thread polls and reads it until it
    // returns.
    m_thread.join();
    ::close(m_stopPipe[0]);
    m_stopPipe[0] = m_stopPipe[1] = -1;
}

} // namespace tally::sim
