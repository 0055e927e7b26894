/*
 * Connects the station to a served line and adds the clock that late answers need. The server's
 * callbacks hand in received bytes, ask how long it may sleep and announce an unplugging; each
 * locks the mutex before it touches the station. m_lateDue holds one due time for each answer the
 * station holds back, in the same order, so the two queues must grow and shrink together.
 */
#include "pager/PtyPager.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace tally::sim {

PtyPager::PtyPager(PagerStation& station, int lateMs, QString linkPath)
    : m_station(station), m_late(lateMs),
      m_server(std::move(linkPath), PtyLine::Writes::Blocking,
               {.received =
                    [this](PtyLine& line, const QByteArray& bytes) {
                        const std::lock_guard lock(m_mutex);
                        take(line, bytes);
                        return true;
                    },
                .idle =
                    [this](PtyLine* line) {
                        if (!line)
                            return -1; // nothing is held while unplugged
                        const std::lock_guard lock(m_mutex);
                        sendDueLate(*line);
                        return msUntilLate();
                    },
                .vanishing =
                    [this](PtyLine& line) {
                        const std::lock_guard lock(m_mutex);
                        // Draining comes first because the last frames may add late answers, which
                        // must be dropped with the rest.
                        drain(line);
                        dropLate();
                    }}) {}

PtyPager::~PtyPager() {
    // Serving must have ended before the queues are touched, since no lock is taken here.
    m_server.stop();
    if (m_server.isPlugged())
        dropLate();
}

void PtyPager::dropLate() {
    m_station.releaseLate();
    m_lateDue.clear();
}

void PtyPager::send(PtyLine& line, const std::vector<QByteArray>& writes) {
    for (const QByteArray& bytes : writes)
        if (!line.write(bytes))
            return;
}

int PtyPager::msUntilLate() const {
    if (m_lateDue.empty())
        return -1;
    // Rounded up: with 0.4 ms left, rounding down would give 0 and the server would wake again and
    // again before the answer is due.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(
        m_lateDue.front() - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<long long>(left.count(), 0));
}

void PtyPager::sendDueLate(PtyLine& line) {
    const Moment now = std::chrono::steady_clock::now();
    while (!m_lateDue.empty() && m_lateDue.front() <= now) {
        m_lateDue.pop_front();
        send(line, m_station.releaseFirstLate());
    }
}

void PtyPager::take(PtyLine& line, const QByteArray& bytes) {
    // The station does not report what a call added, so the counts before and after show the new
    // frames and held answers.
    const int heldBefore = m_station.lateCount();
    const size_t framesBefore = m_station.frames().size();
    const std::vector<QByteArray> answers = m_station.receive(bytes);
    if (m_tellFd >= 0)
        for (size_t i = framesBefore; i < m_station.frames().size(); ++i)
            ::dprintf(m_tellFd, "TOOK %s %s\n", m_station.frames()[i].address.constData(),
                      m_station.frames()[i].message.constData());
    send(line, answers);
    // The delay runs from here, after the immediate answers have been written.
    for (int i = heldBefore; i < m_station.lateCount(); ++i)
        m_lateDue.push_back(std::chrono::steady_clock::now() + m_late);
}

void PtyPager::drain(PtyLine& line) {
    for (QByteArray bytes = line.readWaiting(); !bytes.isEmpty(); bytes = line.readWaiting())
        take(line, bytes);
}

} // namespace tally::sim
