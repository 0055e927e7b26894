/*
 * Runs a thread that reads a limited chunk, lets the station answer it and then rests for one
 * step. A pipe wakes the thread out of either wait, while the atomic flags say why. At the default
 * pace a 200-byte burst takes four reads: 64, 64, 64 and 8 bytes.
 */
#include "pager/SlowPager.h"

#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace tally::sim {

SlowPager::SlowPager(PagerStation& station, Pace pace)
    : m_station(station), m_pace(pace), m_line({}, PtyLine::Writes::Blocking) {
    if (::pipe2(m_wake, O_CLOEXEC) != 0)
        throw std::runtime_error("SlowPager: no pipe to wake its thread");
    m_thread = std::thread([this] { serve(); });
}

SlowPager::~SlowPager() {
    // The flag is set before the byte is written, so the woken thread is sure to see it.
    m_stopping = true;
    const char byte = 0;
    [[maybe_unused]] const ssize_t put = ::write(m_wake[1], &byte, 1);
    m_thread.join();
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

void SlowPager::resume() {
    m_resumed = true;
    const char byte = 0;
    [[maybe_unused]] const ssize_t put = ::write(m_wake[1], &byte, 1);
}

bool SlowPager::woken() {
    char bytes[16];
    // One read may swallow several wake-ups, which loses nothing because the flags carry the
    // meaning.
    [[maybe_unused]] const ssize_t got = ::read(m_wake[0], bytes, sizeof bytes);
    return !m_stopping;
}

bool SlowPager::waitForBytes() {
    // poll skips a negative descriptor, so before resume() only the pipe can end the wait; the
    // next round then includes the line.
    for (;;) {
        // A stalled transmitter does not look at the line at all.
        pollfd watch[2] = {{m_wake[0], POLLIN, 0}, {m_resumed ? m_line.fd() : -1, POLLIN, 0}};
        if (::poll(watch, 2, -1) < 0)
            continue; // interrupted
        if (watch[0].revents != 0 && !woken())
            return false;
        if (watch[1].revents != 0)
            return true;
    }
}

bool SlowPager::pace() {
    pollfd watch{m_wake[0], POLLIN, 0};
    // A resume() during the rest cuts it short.
    if (::poll(&watch, 1, m_pace.stepMs) > 0)
        return woken();
    return true;
}

void SlowPager::serve() {
    std::vector<char> chunk(size_t(m_pace.bytesPerStep));
    while (waitForBytes()) {
        const ssize_t got = ::read(m_line.fd(), chunk.data(), chunk.size());
        if (got <= 0)
            return;
        std::vector<QByteArray> answers;
        {
            // Held only for the station, not during the writes below, which may block.
            const std::lock_guard lock(m_mutex);
            answers = m_station.receive(QByteArray(chunk.data(), got));
        }
        for (const QByteArray& answer : answers)
            if (!m_line.write(answer))
                return;
        if (!pace())
            return;
    }
}

} // namespace tally::sim
