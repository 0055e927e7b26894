#pragma once

// A terminal on the communication cable: one byte out, one byte back, over the second serial
// port. The terminal has a main and a status memory behind one 16-bit address register; this
// module reads and writes them, decodes the values the program knows, and builds the terminal
// analysis report.

#include "platform/Installable.h"

#include <QString>
#include <cstdint>

class QLabel;

namespace tally {

// The cable's "terminal present" line: the DSR line of the cable's port, until a caller installs
// another.
class CableLine : public Installable<CableLine> {
public:
    virtual ~CableLine() = default;
    virtual bool terminalPresent() = 0;

    static CableLine& fallback();
};

// Fixed addresses in the terminal's memories.
namespace TerminalAddress {
constexpr uint16_t BuiltForHardware = 0;
constexpr uint16_t Firmware = 1;
constexpr uint16_t Contrast = 24;
constexpr uint16_t VersionPointer = 0x0EFE;
constexpr uint16_t Section = 0x0F00;
constexpr uint16_t TableUnits = 0x0F01;
constexpr uint16_t TableHundreds = 0x0F02;
constexpr uint16_t Channel = 0x0F03;
constexpr uint16_t StatusScreen = 56; // status memory
constexpr uint16_t StatusFlags = 57;  // status memory
} // namespace TerminalAddress

// The cable module's state: the version pointer as last read, whether a write gave up (further
// writes do nothing until the caller clears it), and whether the latest exchange got no reply.
struct TerminalCableState {
    uint8_t versionPointerHigh = 0;
    uint8_t versionPointerLow = 0;
    bool CableWriteFailed = false;
    bool exchangeFailed = false;
};
TerminalCableState& CableState();

uint8_t ReadTerminalHardwareVersion();
uint8_t ReadTerminalFirmwareVersion();
// The screen (low six bits) and the flags (masked with 0x33) of the status memory.
void ReadTerminalStatus(uint8_t& status, uint8_t& flags);
uint8_t ReadTerminalContrast();
void SetTerminalAddress(uint8_t high, uint8_t low);
void SetTerminalAddress(uint16_t address);
// Command 3: the main-memory byte at the address, which advances.
uint8_t ReadTerminalByte();
void IncrementTerminalAddress(uint8_t& high, uint8_t& low);
// Writes one main-memory byte at the terminal's current address: command 7 and its echo, then
// the data byte, which is sent again (after re-addressing from the caller's copy `high`/`low`)
// up to ten more times while its echo is wrong. A wrong echo of the command fails at once. On
// success the caller's copy advances; on failure message 1037 is shown once and
// `CableWriteFailed` set. Gives whether the byte was written.
bool WriteTerminalByte(uint8_t data, uint8_t& high, uint8_t& low);
void WriteTerminalFlags(uint8_t flags);
void ReadTerminalVersionPointer();
QString ReadTerminalLanguageCode();
QString ReadTerminalEdition();
QString GetTerminalEditionText();
// The version text read backwards from the version pointer for firmware above 2.0 (the
// characters after "v" or "V" up to the edition letter); "x.y" of the byte otherwise. The
// search gives up at address 0 or after 32 characters without a "v", with an empty text.
QString ReadTerminalFirmwareText(uint8_t firmware);
// The section letter, and the channel for firmware 0x20 (top two bits of the section byte, less
// one) and 0x21 or higher (its own byte); for older firmware the channel is left as it is.
void ReadTerminalSectionAndChannel(uint8_t firmware, QString& section, int& channel);
int ReadTerminalTable();
QString GetTerminalStatusText(int status);
bool IsTerminalConnected(bool precondition, bool& noTerminal);
bool IsTerminalConnected(bool precondition);
// Reads the hardware and firmware versions: refuses a terminal that does not answer (1038) and
// firmware below 2.0 (1039); else shows "Connect: Tallymaker v" and the version on the label
// and gives the firmware byte.
bool CheckCableTerminal(QLabel* status, uint8_t& firmware);
// The terminal analysis report; the cable port is closed before it returns.
QString BuildTerminalAnalysisReport(const QString& cableVersion);

} // namespace tally
