/*
 * Puts the simulated terminal directly behind a port, without a device or thread: write() runs the
 * terminal at once and its answers collect in m_input for reading. Apart from open(), the
 * operations here throw while the port is closed.
 */
#include "terminal/TerminalPort.h"

#include "platform/Error.h"
#include "terminal/CableTerminal.h"

namespace tally::sim {

void TerminalPort::open() {
    if (m_open)
        throw TmError(ErrorNumber::PortAlreadyOpen, QStringLiteral("Port already open"));
    m_open = true;
    // Answers left from an earlier session must not reach the new one.
    m_input.clear();
}

void TerminalPort::requireOpen(const char* operation) const {
    if (!m_open)
        throw notOpenError(operation);
}

bool TerminalPort::dataSetReady() {
    requireOpen("modem lines");
    return m_terminal.present;
}

int TerminalPort::bytesWaiting() {
    requireOpen("read");
    return static_cast<int>(m_input.size());
}

QByteArray TerminalPort::read() {
    requireOpen("read");
    return takeInput(m_input);
}

void TerminalPort::write(const QByteArray& bytes) {
    requireOpen("write");
    m_input += m_terminal.receive(bytes);
}

void TerminalPort::clearInput() {
    requireOpen("clear input");
    m_input.clear();
}

bool TerminalPort::waitForBytes(int count, const QDeadlineTimer&) {
    requireOpen("wait");
    // Waiting could bring nothing more, since answers arrive within write(), so the deadline is
    // ignored.
    return m_input.size() >= count;
}

} // namespace tally::sim
