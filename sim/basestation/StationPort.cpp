/*
 * Runs the station inside write() itself: its answers are appended to m_input before write()
 * returns, and read() then hands them out. Each transfer call first passes requireUsable(), which
 * tells a port that is not open from one whose device went away.
 */
#include "basestation/StationPort.h"

#include "basestation/BaseStation.h"
#include "platform/Error.h"

namespace tally::sim {

void StationPort::open() {
    if (m_open)
        throw TmError(ErrorNumber::PortAlreadyOpen, QStringLiteral("Port already open"));
    if (m_station.portGone())
        throw TmError(
            ErrorNumber::PortCannotOpen,
            QStringLiteral("Cannot open the serial port \"%1\": no such device").arg(portName()));
    m_open = true;
    m_dead = false;
    m_input.clear();
}

void StationPort::close() {
    m_open = false;
    m_dead = false;
    m_input.clear();
}

void StationPort::requireUsable(const char* operation) const {
    if (!m_open)
        throw notOpenError(operation);
    if (m_dead)
        throw deviceGoneError(QStringLiteral("the device went away"));
}

int StationPort::bytesWaiting() {
    requireUsable("read");
    return static_cast<int>(m_input.size());
}

QByteArray StationPort::read() {
    requireUsable("read");
    return takeInput(m_input);
}

void StationPort::write(const QByteArray& bytes) {
    requireUsable("write");
    m_writes.push_back(bytes);
    m_input += m_station.receive(bytes);
    // A dead port still counts as open: answers to this last write stay in m_input but read() now
    // throws, and open() is refused until close() has been called.
    if (m_station.portGone())
        m_dead = true;
}

void StationPort::clearInput() {
    requireUsable("clear input");
    m_input.clear();
}

bool StationPort::waitForBytes(int count, const QDeadlineTimer&) {
    requireUsable("wait");
    return m_input.size() >= count;
}

} // namespace tally::sim
