#include "link/ByteExchange.h"

#include "common/Log.h"
#include "common/TextHelpers.h"
#include "common/Texts.h"
#include "link/LinkPorts.h"
#include "link/LinkState.h"
#include "link/PortGuard.h"
#include "platform/PostedMessages.h"
#include "platform/PromptService.h"
#include "platform/serial/SerialPort.h"
#include "platform/serial/SerialWait.h"

#include <QDeadlineTimer>

namespace tally {

namespace {

// At most this many reads may empty stale input before a byte is sent.
constexpr int kMaxDrainReads = 9;
constexpr uint8_t kCommunicationVersionRequest = 0x40;

// Once a loss: every exchange until the station is found again would meet the same port.
void showUnusablePortMessage(long number, const QString& description) {
    if (!StationLink.UnusablePortNotice.isEmpty())
        return;
    const QString text = GetText(1044) + QLatin1Char(' ') + QString::number(number) +
                         QLatin1Char('\r') + GetText(1045) + QLatin1Char(' ') + description +
                         QLatin1Char('\r') + GetText(1046);
    StationLink.UnusablePortNotice = text;
    // The exchange ends at once; the search for the base station goes on behind the box.
    Notice(text, PromptIcon::Critical);
}

} // namespace

void WriteByteLog(const QString& text) {
    if (StationLink.ByteLogNewExchange) {
        StationLink.ByteLogNewExchange = false;
        WriteLogLine(QStringLiteral("\\ByteComm.log"), text + QStringLiteral(" new"));
        return;
    }
    WriteLogLine(QStringLiteral("\\ByteComm.log"), text);
}

ByteReply TransportData(uint8_t byte, int portSelector) {
    ByteReply reply;
    SerialPort& port = LinkPorts::port(portSelector);
    PortGuard guard(QStringLiteral("TransportData"));
    // Runs one step; false when the port can no longer be used and the exchange ends.
    const auto step = [&](auto&& action) {
        const bool goOn = guard.run(action);
        reply.error = reply.error || guard.failed();
        reply.portDead = guard.portDead();
        if (!goOn && StationLink.PacketMode == 0)
            showUnusablePortMessage(guard.endingError(), guard.endingDescription());
        return goOn;
    };
    const auto noReply = [&reply] {
        reply.value = 0;
        reply.error = true;
        return reply;
    };

    int waiting = 0;
    for (int reads = 0;; ++reads) {
        if (!step([&] { waiting = port.bytesWaiting(); }))
            return noReply();
        if (waiting == 0)
            break;
        if (reads == kMaxDrainReads)
            return noReply();
        if (!step([&] { port.read(); }))
            return noReply();
    }

    if (StationLink.ByteLogMode)
        WriteByteLog(QStringLiteral("S ") + QString::number(byte));
    if (!step([&] { port.write(QByteArray(1, static_cast<char>(byte))); }))
        return noReply();

    const QDeadlineTimer deadline(kReplyTimeoutMs);
    for (;;) {
        if (!step([&] { waiting = port.bytesWaiting(); }))
            return noReply();
        if (waiting == 1) {
            QByteArray answer;
            if (!step([&] { answer = port.read(); }))
                return noReply();
            reply.value = answer.isEmpty() ? 0 : static_cast<uint8_t>(answer[0]);
            if (StationLink.ByteLogMode)
                WriteByteLog(QStringLiteral("R ") + QString::number(reply.value));
            return reply;
        }
        // Two or more waiting bytes are not a reply: the wait goes on until more input
        // arrives or the deadline passes.
        bool more = false;
        if (!step(
                [&] { more = BytesArrived(WaitKind::StationReply, port, waiting + 1, deadline); }))
            return noReply();
        if (!more)
            break;
    }
    if (StationLink.ByteLogMode)
        WriteByteLog(QStringLiteral("Transport byte error"));
    return noReply();
}

void WithdrawUnusablePortNotice() {
    if (StationLink.UnusablePortNotice.isEmpty())
        return;
    PostedMessages::current().withdraw(StationLink.UnusablePortNotice);
    StationLink.UnusablePortNotice.clear();
}

bool GetCommunicationVersion(QString& version) {
    // A base station that has just given its name leaves the first zero byte unanswered and
    // answers the second one with 0.
    if (!TransportData(0, 0).failed())
        return false;
    const ByteReply second = TransportData(0, 0);
    if (second.failed() || second.value != 0)
        return false;
    version = FormatBcdVersion(TransportData(kCommunicationVersionRequest, 0).value);
    return true;
}

} // namespace tally
