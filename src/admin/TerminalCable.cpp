/*
 * Exchanges single bytes with a terminal on the cable and builds the address, read and write
 * operations on that one step. A reader sets the terminal's address and then takes bytes from
 * there, the terminal moving its address on by itself. The language, edition and version text are
 * found through a pointer that ReadTerminalVersionPointer leaves in CableState(), so that call has
 * to come first. Reads carry on after an exchange without reply, while writes stop once
 * CableWriteFailed is set.
 */
#include "admin/TerminalCable.h"

#include "common/DialogHelpers.h"
#include "common/TextHelpers.h"
#include "common/Texts.h"
#include "link/ByteExchange.h"
#include "link/Detection.h"
#include "link/LinkPorts.h"
#include "platform/Error.h"
#include "platform/PromptService.h"
#include "platform/serial/SerialPort.h"

#include <QLabel>

namespace tally {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
constexpr int kLabelWidth = 32;
constexpr int kMaxDataSends = 11;
constexpr int kMaxVersionTextLength = 32;

ProcessState::Registration registration([] { CableState() = {}; });

// The terminal raises the DSR line of the cable's port while it is plugged in; a closed or
// failing port has no terminal on it.
class DsrLine final : public CableLine {
public:
    bool terminalPresent() override {
        SerialPort& port = LinkPorts::cable();
        if (!port.isOpen())
            return false;
        // An error from the port counts as "no terminal", so callers that only want to know
        // whether to go on need not catch it.
        try {
            return port.dataSetReady();
        } catch (const TmError&) {
            return false;
        }
    }
};

// The failure flag is overwritten at each exchange and so tells about the latest byte only; a
// caller that needs it must look before the next exchange. The reply's value is handed on even
// when the exchange failed.
uint8_t exchange(uint8_t byte) {
    const ByteReply reply = TransportData(byte, LinkPorts::kCable);
    CableState().exchangeFailed = reply.failed();
    return reply.value;
}

uint8_t readMainByteAt(uint16_t address) {
    SetTerminalAddress(address);
    return ReadTerminalByte();
}

// Gives false so that WriteTerminalByte can return it directly. The flag set here makes later
// writes return before they reach the cable, which keeps a long run of writes to a single message.
bool writeFailed() {
    MsgBox(GetText(1037), PromptButtons::Ok, PromptIcon::Critical);
    CableState().CableWriteFailed = true;
    return false;
}

// High byte 0x12 and low byte 0x34 give 0x1234. The result is 0 until ReadTerminalVersionPointer
// has run.
uint16_t versionPointer() {
    const auto& state = CableState();
    return static_cast<uint16_t>(state.versionPointerHigh << 8 | state.versionPointerLow);
}

QString labelled(int textId, const QString& value) {
    return PadText(GetText(textId), kLabelWidth, 0) + value + kCrLf;
}

} // namespace

CableLine& CableLine::fallback() {
    static DsrLine line;
    return line;
}

TerminalCableState& CableState() {
    static TerminalCableState state;
    return state;
}

// Needs no address: the reply to the first zero byte is dropped and the reply to the second is the
// version.
uint8_t ReadTerminalHardwareVersion() {
    exchange(0);
    return exchange(0);
}

uint8_t ReadTerminalFirmwareVersion() {
    return readMainByteAt(TerminalAddress::Firmware);
}

// The two reads follow each other from address 56, so the second one gets the flags at 57. The
// mask 0x3F limits the status to 0 to 63.
void ReadTerminalStatus(uint8_t& status, uint8_t& flags) {
    SetTerminalAddress(TerminalAddress::StatusScreen);
    status = exchange(2) & 0x3F;
    flags = exchange(2) & 0x33;
}

uint8_t ReadTerminalContrast() {
    return readMainByteAt(TerminalAddress::Contrast);
}

// Command 5 announces the high byte and command 4 the low byte. The replies are not compared here.
void SetTerminalAddress(uint8_t high, uint8_t low) {
    exchange(5);
    exchange(high);
    exchange(4);
    exchange(low);
}

void SetTerminalAddress(uint16_t address) {
    SetTerminalAddress(static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address & 0xFF));
}

uint8_t ReadTerminalByte() {
    return exchange(3);
}

// Carries from the low into the high byte: 0x01FF becomes 0x0200, and 0xFFFF wraps to 0.
void IncrementTerminalAddress(uint8_t& high, uint8_t& low) {
    if (low == 255) {
        low = 0;
        ++high;
    } else {
        ++low;
    }
}

bool WriteTerminalByte(uint8_t data, uint8_t& high, uint8_t& low) {
    if (CableState().CableWriteFailed)
        return false;
    if (exchange(7) != 7)
        return writeFailed();
    for (int sends = 1;; ++sends) {
        if (exchange(data) == data)
            break;
        if (sends == kMaxDataSends)
            return writeFailed();
        // `high` and `low` still name the byte that failed, since they advance only after a good
        // echo, so the repeated data byte goes to the same place.
        SetTerminalAddress(high, low);
    }
    IncrementTerminalAddress(high, low);
    return true;
}

// The mask 0x13 drops bit 5, which ReadTerminalStatus lets through: flags read as 0x33 are written
// as 0x13. The echo is not checked, and CableWriteFailed neither stops this write nor is set by
// it.
void WriteTerminalFlags(uint8_t flags) {
    SetTerminalAddress(TerminalAddress::StatusFlags);
    exchange(6);
    exchange(flags & 0x13);
}

void ReadTerminalVersionPointer() {
    SetTerminalAddress(TerminalAddress::VersionPointer);
    auto& state = CableState();
    // The high byte is stored first; the read advances the address, so the second read gives the
    // low byte without addressing again.
    state.versionPointerHigh = ReadTerminalByte();
    state.versionPointerLow = ReadTerminalByte();
}

QString ReadTerminalLanguageCode() {
    SetTerminalAddress(versionPointer());
    QString code;
    code += QChar(ReadTerminalByte());
    code += QChar(ReadTerminalByte());
    return code;
}

// The edition letter stands two bytes before the place the version pointer names.
QString ReadTerminalEdition() {
    return QString(QChar(readMainByteAt(static_cast<uint16_t>(versionPointer() - 2))));
}

QString GetTerminalEditionText() {
    const QString edition = ReadTerminalEdition();
    if (edition == QLatin1String("a"))
        return GetText(628);
    if (edition == QLatin1String("c"))
        return GetText(629);
    return GetText(630);
}

QString ReadTerminalFirmwareText(uint8_t firmware) {
    if (firmware <= 0x20)
        return FormatBcdVersion(firmware);
    // Starts at the edition letter and goes down. For the stored text "v2.3a" it meets a, 3, ., 2
    // and v in turn, and mid(1) leaves "2.3a". The terminal's own address only moves up, so each
    // character needs its address set anew.
    uint16_t address = static_cast<uint16_t>(versionPointer() - 2);
    QString text;
    while (text.size() < kMaxVersionTextLength) {
        const QChar c(readMainByteAt(address));
        text.prepend(c);
        if (c == QLatin1Char('v') || c == QLatin1Char('V'))
            return text.mid(1);
        // Stops before the unsigned address would wrap from 0 to 0xFFFF.
        if (address == 0)
            break;
        --address;
    }
    return {};
}

void ReadTerminalSectionAndChannel(uint8_t firmware, QString& section, int& channel) {
    // The low five bits count from "A". With firmware 0x20 the byte 0x82 gives section "C" (2) and
    // channel 1 (130 / 64 = 2, less one).
    const uint8_t value = readMainByteAt(TerminalAddress::Section);
    section = QString(QChar((value & 31) + 65));
    if (firmware == 0x20)
        channel = value / 64 - 1;
    else if (firmware > 0x20)
        channel = readMainByteAt(TerminalAddress::Channel);
}

// The first byte holds tens and units as two decimal digits, the second the hundreds: 0x47 and 1
// give table 147.
int ReadTerminalTable() {
    const uint8_t a = readMainByteAt(TerminalAddress::TableUnits);
    const uint8_t b = readMainByteAt(TerminalAddress::TableHundreds);
    return (a / 16) * 10 + (a & 15) + b * 100;
}

QString GetTerminalStatusText(int status) {
    static const std::pair<int, int> kTexts[] = {{16, 631}, {33, 632}, {1, 633},  {63, 634},
                                                 {62, 635}, {58, 636}, {56, 637}, {57, 638},
                                                 {60, 639}, {61, 640}, {55, 641}, {54, 642}};
    for (const auto& [code, text] : kTexts)
        if (code == status)
            return GetText(text);
    return QString::number(status);
}

bool IsTerminalConnected(bool precondition, bool& noTerminal) {
    // The line is asked even when the precondition is false, so `noTerminal` is right in both
    // cases.
    noTerminal = !CableLine::current().terminalPresent();
    return precondition && !noTerminal;
}

bool IsTerminalConnected(bool precondition) {
    bool noTerminal = false;
    return IsTerminalConnected(precondition, noTerminal);
}

bool CheckCableTerminal(QLabel* status, uint8_t& firmware) {
    const uint8_t hardware = ReadTerminalHardwareVersion();
    firmware = ReadTerminalFirmwareVersion();
    const QString zero = QStringLiteral("0.0");
    // Version 0.0 in either byte is taken as no answer. `firmware` has been set by then, even
    // though the result is false.
    if (FormatBcdVersion(hardware) == zero || FormatBcdVersion(firmware) == zero) {
        MsgBox(GetText(1038), PromptButtons::Ok, PromptIcon::Critical);
        return false;
    }
    if (firmware < 0x20) {
        MsgBox(GetText(1039), PromptButtons::Ok, PromptIcon::Exclamation);
        return false;
    }
    SetLabelCaption(status, GetText(1418) + FormatBcdVersion(firmware) + QLatin1Char('\r'));
    return true;
}

QString BuildTerminalAnalysisReport(const QString& cableVersion) {
    const QString title = GetText(608);
    QString report = title + kCrLf + QString(title.size(), QLatin1Char('-')) + kCrLf + kCrLf +
                     kCrLf + GetText(609) + QLatin1Char(' ') + cableVersion + kCrLf + kCrLf;
    MsgBox(GetText(1040), PromptButtons::Ok, PromptIcon::Information);
    const auto finish = [&report] {
        CloseCablePort();
        return report;
    };
    if (!IsTerminalConnected(true)) {
        report += GetText(610);
        return finish();
    }
    const uint8_t hardware = ReadTerminalHardwareVersion();
    uint8_t status = 0;
    uint8_t flags = 0;
    ReadTerminalStatus(status, flags);
    // Three reads in a row from address 0: the hardware the firmware was built for, the firmware
    // version, and the power-off value at address 2.
    SetTerminalAddress(TerminalAddress::BuiltForHardware);
    const uint8_t builtFor = ReadTerminalByte();
    const uint8_t firmware = ReadTerminalByte();
    const uint8_t powerOff = ReadTerminalByte();
    const uint8_t contrast = ReadTerminalContrast();
    report += GetText(611) + QLatin1Char(' ');
    // Without this flag the report ends here with a comparison of the two hardware bytes, and
    // nothing is read through the version pointer.
    if ((flags & 0x02) == 0) {
        report += kCrLf;
        if (hardware == builtFor)
            report += GetText(612) + kCrLf + GetText(613);
        else
            report += GetText(614) + kCrLf + GetText(615);
        return finish();
    }
    report += GetText(616) + kCrLf;
    // Must come before the firmware text, edition and language are read, as all three start from
    // this pointer.
    ReadTerminalVersionPointer();
    QString section;
    // Stays 0 in the report for firmware below 0x20, where no channel is read.
    int channel = 0;
    ReadTerminalSectionAndChannel(firmware, section, channel);
    const QString firmwareText = ReadTerminalFirmwareText(firmware);
    report += labelled(617, FormatBcdVersion(hardware));
    report += labelled(618, firmwareText);
    report += labelled(619, GetTerminalEditionText());
    report += labelled(620, QString::number(channel));
    report += labelled(621, ReadTerminalLanguageCode());
    report += labelled(622, QString::number(powerOff) + QLatin1Char(' ') + GetText(627));
    report += labelled(623, QString::number(contrast));
    report += labelled(624, GetTerminalStatusText(status));
    report += labelled(625, section);
    report += labelled(626, QString::number(ReadTerminalTable()));
    return finish();
}

} // namespace tally
