/*
 * Finds the paging adapter, opens the shared second port on it, writes framed messages there and
 * passes on the text that comes back. Init or Reopen has to succeed before a message is sent.
 * Received bytes gather in m_received until ReceiveTick converts and delivers them; a reopening
 * discards them.
 */
#include "pager/cTransmitter.h"

#include "common/Log.h"
#include "common/Settings.h"
#include "common/TextHelpers.h"
#include "common/Texts.h"
#include "link/DeviceLister.h"
#include "link/LinkPorts.h"
#include "platform/Cp1252.h"
#include "platform/Error.h"
#include "platform/PromptService.h"
#include "platform/serial/SerialPort.h"

namespace tally {

namespace {

constexpr char kLead = 0x19;
constexpr char kLetter = 'R';
// The cast gives this the same type as the bytes it is compared with: where char is signed, a
// plain 0x8A would never equal one.
constexpr char kSeparator = static_cast<char>(0x8A);
constexpr char kEnd = 0x18;
const QString kOk = QStringLiteral("OK");

// The text in the transmitter's code page, with the frame's own bytes replaced.
QByteArray frameSafe(const QString& text) {
    // The check runs on the encoded bytes, because a letter can become a frame byte there: "Š" is
    // 0x8A in this code page and goes out as "?".
    QByteArray bytes = ToCp1252(text);
    for (char& byte : bytes)
        if (byte == kLead || byte == kSeparator || byte == kEnd)
            byte = '?';
    return bytes;
}

} // namespace

cTransmitter::~cTransmitter() {
    SerialPort& port = LinkPorts::second();
    // The port is shared, so it is closed only while it still bears the name this object opened.
    if (!ComPortNumber.isEmpty() && port.isOpen() && port.portName() == ComPortNumber)
        port.close();
}

// A failed listing is shown in a message box and gives an empty path, which open() reports as
// NotFound.
QString cTransmitter::DetectTransmitter() {
    DevLister lister;
    std::vector<GUID_Storage> classIds;
    QString status = lister.GetGUIDByName(QStringLiteral("Ports"), classIds);
    if (status != kOk || classIds.empty()) {
        MsgBox(status, PromptButtons::Ok, PromptIcon::Critical,
               QStringLiteral("Error Finding 'Ports' GUID"));
        return {};
    }
    status = lister.AddToList(&classIds.front());
    if (status != kOk) {
        MsgBox(status, PromptButtons::Ok, PromptIcon::Critical,
               QStringLiteral("Error Getting Device List"));
        return {};
    }
    // The list counts from 1.
    for (int i = 1; i <= lister.ListCount(); ++i) {
        const DevInfo_Storage& device = lister.Item(i);
        if (device.SPDRP_HARDWAREID.startsWith(kHardwareIdPrefix, Qt::CaseInsensitive))
            return device.DevicePath;
    }
    return {};
}

cTransmitter::Outcome cTransmitter::Init() {
    return open(true);
}

cTransmitter::Outcome cTransmitter::Reopen() {
    return open(false);
}

cTransmitter::Outcome cTransmitter::open(bool logFailure) {
    const QString device = DetectTransmitter();
    SerialPort& port = LinkPorts::second();
    if (port.isOpen())
        port.close();
    // Bytes left from the earlier connection must not run into the first answer of the new one.
    m_received.clear();
    if (!device.isEmpty()) {
        try {
            port.setPortName(device);
            port.setSettings(QStringLiteral("9600,N,8,1"));
            port.setInputLength(0);
            port.setDtr(true);
            port.open();
            // Set only once the port has opened, so a failed attempt keeps the earlier name.
            ComPortNumber = device;
            if (GetPagingSystem())
                WriteProgramLog(ReplaceAll(GetText(777), QStringLiteral("%p"), device));
            return Outcome::Opened;
        } catch (const TmError& error) {
            // Another program may hold the adapter: the pager is then not connected.
            port.close();
            if (logFailure)
                WriteErrorLog(
                    ErrorLogText(QStringLiteral("cTransmitter.Init; Port=") + device, error));
        }
    }
    // Reached both when no device was found and when its port did not open.
    if (logFailure && GetPagingSystem())
        WriteProgramLog(GetText(778));
    return device.isEmpty() ? Outcome::NotFound : Outcome::NotOpened;
}

bool cTransmitter::PortFailed() {
    const SerialPort& port = LinkPorts::second();
    return port.isOpen() && port.isDead();
}

QString cTransmitter::NormalizeSpaces(const QString& text) {
    QString result = text;
    const QString pair = QStringLiteral("  ");
    // One pass halves a run, so it repeats: five spaces become three, then two, then one.
    while (result.contains(pair))
        result.replace(pair, QStringLiteral(" "));
    return result;
}

// Address "12" and message "A  B" give 19 52 31 32 8A 41 20 42 18 in hex. Each part is made safe
// before the real frame bytes are added around it.
QByteArray cTransmitter::PagerFrame(const QString& address, const QString& message) {
    QByteArray frame;
    frame.append(kLead).append(kLetter).append(frameSafe(address)).append(kSeparator);
    frame.append(frameSafe(NormalizeSpaces(message))).append(kEnd);
    return frame;
}

void cTransmitter::SendMessageToPager(const QString& address, const QString& message) {
    LinkPorts::second().write(PagerFrame(address, message));
}

bool cTransmitter::Writing() {
    const SerialPort& port = LinkPorts::second();
    // A failed port counts as not writing, so a caller does not wait for bytes that can no longer
    // leave.
    return port.isOpen() && !port.isDead() && port.bytesToWrite() > 0;
}

void cTransmitter::AbandonFrame() {
    SerialPort& port = LinkPorts::second();
    if (port.isOpen())
        port.discardOutput();
}

void cTransmitter::gather() {
    SerialPort& port = LinkPorts::second();
    if (!port.isOpen() || port.isDead())
        return;
    try {
        m_received += port.read();
    } catch (const TmError&) {
        // The adapter went away; the device event that follows finds the pager disconnected.
    }
}

void cTransmitter::ReceiveTick() {
    gather();
    if (m_received.isEmpty())
        return;
    const QString text = FromCp1252(m_received);
    // Emptied before the handler runs, so a nested tick cannot deliver the same text twice. The
    // text is whatever has arrived, not split into separate answers.
    m_received.clear();
    if (OnChange)
        OnChange(text);
}

} // namespace tally
