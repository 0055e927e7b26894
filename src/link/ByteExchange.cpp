#include "link/ByteExchange.h"

#include "common/Log.h"
#include "common/TextHelpers.h"
#include "common/Texts.h"
#include "link/LinkPorts.h"
#include "link/LinkState.h"
#include "link/PortGuard.h"
#include "platform/PromptService.h"
#include "platform/serial/SerialPort.h"

#include <QDeadlineTimer>

namespace tally {

namespace {

// At most this many reads may empty stale input before a byte is sent.
constexpr int kMaxDrainReads = 9;
constexpr uint8_t kCommunicationVersionRequest = 0x40;

void showUnusablePortMessage(long number, const QString& description) {
    const QString text = GetText(1044) + QLatin1Char(' ') + QString::number(number) +
                         QLatin1Char('\r') + GetText(1045) + QLatin1Char(' ') + description +
                         QLatin1Char('\r') + GetText(1046);
    MsgBox(text, PromptButtons::Ok, PromptIcon::Critical);
}

} // namespace

void WriteByteLog(const QString& text) {
    if (ByteLogNewExchange) {
        ByteLogNewExchange = false;
        WriteLogLine(QStringLiteral("\\ByteComm.log"), text + QStringLiteral(" new"));
        return;
    }
    WriteLogLine(QStringLiteral("\\ByteComm.log"), text);
}

uint8_t TransportData(uint8_t byte, int portSelector) {
    TransportError = false;
    PortDead = false;
    SerialPort& port = LinkPorts::port(portSelector);
    PortGuard guard(QStringLiteral("TransportData"));
    // Runs one step; false when the port can no longer be used and the exchange ends.
    const auto step = [&](auto&& action) {
        const bool goOn = guard.run(action);
        if (guard.failed())
            TransportError = true;
        if (!goOn && PacketMode == 0)
            showUnusablePortMessage(guard.endingError(), guard.endingDescription());
        return goOn;
    };

    int waiting = 0;
    for (int reads = 0;; ++reads) {
        if (!step([&] { waiting = port.bytesWaiting(); }))
            return 0;
        if (waiting == 0)
            break;
        if (reads == kMaxDrainReads) {
            TransportError = true;
            return 0;
        }
        if (!step([&] { port.read(); }))
            return 0;
    }

    if (ByteLogMode)
        WriteByteLog(QStringLiteral("S ") + QString::number(byte));
    if (!step([&] { port.write(QByteArray(1, static_cast<char>(byte))); }))
        return 0;

    const QDeadlineTimer deadline(kReplyTimeoutMs);
    for (;;) {
        if (!step([&] { waiting = port.bytesWaiting(); }))
            return 0;
        if (waiting == 1) {
            QByteArray reply;
            if (!step([&] { reply = port.read(); }))
                return 0;
            const uint8_t answer = reply.isEmpty() ? 0 : static_cast<uint8_t>(reply[0]);
            if (ByteLogMode)
                WriteByteLog(QStringLiteral("R ") + QString::number(answer));
            return answer;
        }
        // Two or more waiting bytes are not a reply: the wait goes on until more input
        // arrives or the deadline passes.
        bool more = false;
        if (!step([&] { more = port.waitForBytes(waiting + 1, deadline); }))
            return 0;
        if (!more)
            break;
    }
    TransportError = true;
    if (ByteLogMode)
        WriteByteLog(QStringLiteral("Transport byte error"));
    return 0;
}

bool GetCommunicationVersion(QString& version) {
    TransportData(0, 0);
    if (!TransportError)
        return false;
    const uint8_t reply = TransportData(0, 0);
    if (TransportError) {
        TransportError = false;
        return false;
    }
    if (reply != 0)
        return false;
    version = FormatBcdVersion(TransportData(kCommunicationVersionRequest, 0));
    return true;
}

} // namespace tally
