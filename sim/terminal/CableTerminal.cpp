/*
 * Acts as a state machine that takes one byte at a time and gives one byte back. In Idle a byte is
 * a command; commands with an operand or data set the mode that tells how the next byte is read.
 * All memory commands share one address register, so the order of the bytes matters: 5, 0x12, 4,
 * 0x34 sets it to 0x1234.
 */
#include "terminal/CableTerminal.h"

namespace tally::sim {

namespace {
constexpr uint8_t kCableVersionRequest = 128;
constexpr uint8_t kCableIdentify = '<';
constexpr uint8_t kCableName = 'U';
} // namespace

CableTerminal::CableTerminal() : m_main(65536, 0), m_status(256, 0) {}

void CableTerminal::store(uint16_t address, const Bytes& bytes) {
    // The 16-bit address wraps: two bytes stored from 0xFFFF land at 0xFFFF and 0.
    for (const uint8_t b : bytes)
        m_main[address++] = b;
}

QByteArray CableTerminal::receive(const QByteArray& bytes) {
    QByteArray answers;
    for (const char b : bytes) {
        bool answered = false;
        const uint8_t reply = receive(static_cast<uint8_t>(b), answered);
        if (answered)
            answers += static_cast<char>(reply);
    }
    return answers;
}

uint8_t CableTerminal::receive(uint8_t byte, bool& answered) {
    ++m_received;
    // The byte is counted first, so silenceFrom(1) already silences the next one. A silenced byte
    // leaves mode and memories untouched.
    answered = m_silentAt == 0 || m_received < m_silentAt;
    if (!answered)
        return 0;
    switch (m_mode) {
    case Mode::Operand:
        return operand(byte);
    case Mode::WriteData:
        return writeData(byte);
    case Mode::Readdress:
        // 5, high, 4, low: the odd positions are the operands.
        if (m_readdressLeft == 3)
            m_address = static_cast<uint16_t>((byte << 8) | (m_address & 0xFF));
        else if (m_readdressLeft == 1)
            m_address = static_cast<uint16_t>((m_address & 0xFF00) | byte);
        if (--m_readdressLeft == 0)
            m_mode = Mode::WriteData;
        return byte;
    case Mode::Idle:
        break;
    }
    return answer(byte);
}

uint8_t CableTerminal::answer(uint8_t byte) {
    switch (byte) {
    case 0:
        return hardwareVersion;
    case 2:
        // Only the low byte selects the cell, but the whole register advances: 0x01FF reads cell
        // 255 and moves on to 0x0200.
        return m_status[m_address++ & 0xFF];
    case 3:
        return m_main[m_address++];
    case 4:
    case 5:
    case 6:
        m_command = byte;
        m_mode = Mode::Operand;
        return byte;
    case 7:
        m_mode = Mode::WriteData;
        if (m_wrongCommandEcho) {
            m_wrongCommandEcho = false;
            // Back to Idle, so the byte after the wrong echo is read as a command and not stored.
            m_mode = Mode::Idle;
            return 0xEE;
        }
        return byte;
    case kCableVersionRequest:
        m_nameIndex = 0;
        return cableVersion;
    case kCableIdentify:
        return 'i';
    case kCableName: {
        const QByteArray name = cableName.toLatin1();
        // Past the end of the name the answer is 0; a version request starts the name again.
        const uint8_t c = m_nameIndex < name.size() ? static_cast<uint8_t>(name[m_nameIndex]) : 0;
        ++m_nameIndex;
        return c;
    }
    default:
        return 0;
    }
}

uint8_t CableTerminal::operand(uint8_t byte) {
    m_mode = Mode::Idle;
    if (m_command == 4)
        m_address = static_cast<uint16_t>((m_address & 0xFF00) | byte);
    else if (m_command == 5)
        m_address = static_cast<uint16_t>((byte << 8) | (m_address & 0xFF));
    else
        m_status[m_address & 0xFF] = byte;
    return byte;
}

uint8_t CableTerminal::writeData(uint8_t byte) {
    ++m_dataBytes;
    // The byte is stored even when its echo will be wrong; the address then stays put until the
    // re-addressing.
    m_main[m_address] = byte;
    if (m_wrongDataEchoes > 0) {
        --m_wrongDataEchoes;
        m_mode = Mode::Readdress;
        m_readdressLeft = 4;
        // The complement differs from the byte for every value: 0x41 is echoed as 0xBE.
        return static_cast<uint8_t>(~byte);
    }
    ++m_address;
    m_mode = Mode::Idle;
    return byte;
}

} // namespace tally::sim
