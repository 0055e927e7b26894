/*
 * Bridges a device and the line server: received bytes go through take(), while replugging and
 * extra commands run in the hooks. All three hold m_mutex around the device, because serving may
 * run on its own thread.
 */
#include "basestation/PtyStation.h"

#include <utility>

namespace tally::sim {

PtyStation::PtyStation(LineDevice& station, QString linkPath, Commands commands)
    : m_station(station),
      m_server(
          std::move(linkPath), PtyLine::Writes::NonBlocking,
          {.received = [this](PtyLine& line, const QByteArray& bytes) { return take(line, bytes); },
           .returning =
               [this] {
                   const std::lock_guard lock(m_mutex);
                   m_station.lineReturned();
               },
           .command = commands ? LineServer::Hooks::Command(
                                     [this, commands](const QByteArray& command, int replyFd) {
                                         const std::lock_guard lock(m_mutex);
                                         commands(command, replyFd);
                                     })
                               : nullptr}) {}

bool PtyStation::take(PtyLine& line, const QByteArray& bytes) {
    QByteArray answers;
    bool gone = false;
    {
        const std::lock_guard lock(m_mutex);
        answers = m_station.receive(bytes);
        gone = m_station.portGone();
    }
    // The answers go out even when the port has just gone, and after the lock is released, so
    // writing does not hold up whoever waits for stationMutex().
    line.write(answers);
    return !gone;
}

} // namespace tally::sim
