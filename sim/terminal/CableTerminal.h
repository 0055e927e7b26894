#pragma once

#include "basestation/PtyStation.h"
#include "link/Bytes.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace tally::sim {

// A terminal on the communication cable, with the cable's own answers in front of it. It
// holds a main memory of 64 KiB and a status memory of 256 bytes behind one 16-bit address
// register, and answers every byte it receives with one byte:
//   0           its hardware version
//   2 / 3       the status / main memory byte at the address; the address advances
//   4 n / 5 n   the low / high byte of the address (each byte echoed)
//   6 n         writes n to the status memory at the address (echoed)
//   7 n         writes n to the main memory at the address, echoes 7 and then n; the address
//               advances
//   128         the cable's version byte; "<" gives "i"; "U" the next character of its name
// After a data byte whose echo went out wrong, the terminal takes the next four bytes as the
// re-addressing (5, high, 4, low) and the fifth as the data byte again.
class CableTerminal final : public LineDevice {
public:
    CableTerminal();

    QByteArray receive(const QByteArray& bytes) override;
    uint8_t receive(uint8_t byte, bool& answered);

    Bytes& mainMemory() { return m_main; }
    Bytes& statusMemory() { return m_status; }
    uint16_t address() const { return m_address; }
    // Puts bytes into the main memory from an address on.
    void store(uint16_t address, const Bytes& bytes);

    uint8_t hardwareVersion = 0x20;
    uint8_t cableVersion = 0x12;
    QString cableName = QStringLiteral("TMCABLE000000001");
    // The "terminal present" line of the cable.
    bool present = true;

    // Faults: the next `count` data-byte echoes of writes are wrong; the next command byte 7 is
    // echoed wrong; from the k-th byte received on (1: the next) nothing is answered or done.
    void failDataEchoes(int count) { m_wrongDataEchoes = count; }
    void failCommandEcho() { m_wrongCommandEcho = true; }
    void silenceFrom(int k) { m_silentAt = m_received + k; }
    void speakAgain() { m_silentAt = 0; }

    // How many data bytes of command 7 were received, and how many bytes in all.
    long dataBytesReceived() const { return m_dataBytes; }
    long bytesReceived() const { return m_received; }

private:
    enum class Mode { Idle, Operand, WriteData, Readdress };
    uint8_t answer(uint8_t byte);
    uint8_t operand(uint8_t byte);
    uint8_t writeData(uint8_t byte);

    Bytes m_main;
    Bytes m_status;
    uint16_t m_address = 0;
    Mode m_mode = Mode::Idle;
    uint8_t m_command = 0;
    int m_readdressLeft = 0;
    int m_nameIndex = 0;
    int m_wrongDataEchoes = 0;
    bool m_wrongCommandEcho = false;
    long m_silentAt = 0;
    long m_received = 0;
    long m_dataBytes = 0;
};

} // namespace tally::sim
