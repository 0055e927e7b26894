#include "link/CommandExchange.h"

#include "common/Log.h"
#include "link/ByteExchange.h"
#include "link/Framing.h"
#include "link/LinkPorts.h"
#include "link/LinkState.h"
#include "link/PortGuard.h"
#include "platform/serial/SerialPort.h"
#include "platform/serial/SerialWait.h"

#include <QDeadlineTimer>
#include <QScopedValueRollback>
#include <QStringList>
#include <optional>

namespace tally {

namespace {

constexpr int kMaxPacketAttempts = 6;
constexpr int kMaxFrameSends = 5;
constexpr int kMaxResyncBytes = 70;
constexpr int kMaxResyncTimeouts = 10;
constexpr int kMaxRequestSends = 5;
constexpr int kMaxDataPasses = 5;
// The station's answer to a command packet whose check byte was wrong: it did not run it.
constexpr uint8_t kBadCheckByteResponse = 4;

// Where a packet command exchange stands after an attempt.
enum ExchangeState { Done = 0, Resynchronise = 1, SendAgain = 2, ReRequest = 3 };

QString joinedBytes(const Bytes& bytes) {
    QStringList parts;
    parts.reserve(static_cast<qsizetype>(bytes.size()));
    for (const uint8_t b : bytes)
        parts << QString::number(b);
    return parts.join(QLatin1Char(','));
}

// ---- Byte protocol ----

// One single-byte exchange of a command; a port that goes away is noted in the reply.
ByteReply exchangeByte(uint8_t byte, CommandReply& reply) {
    const ByteReply answer = TransportData(byte, 0);
    reply.portDead = reply.portDead || answer.portDead;
    return answer;
}

// Resynchronises the byte link: zero bytes until one is answered by 0. A port that can no
// longer be used ends it, also when it goes away on the way.
bool resyncLink(CommandReply& reply) {
    if (reply.portDead)
        return false;
    int timeouts = 0;
    for (int sent = 0; sent < kMaxResyncBytes; ++sent) {
        const ByteReply answer = exchangeByte(0, reply);
        if (reply.portDead)
            return false;
        if (answer.value != 0)
            continue;
        if (!answer.failed())
            return true;
        if (++timeouts == kMaxResyncTimeouts)
            return false;
    }
    return false;
}

// Sends the frame one byte at a time; each byte is answered 1 (first), 2 (middle) or 3
// (last); the check byte is answered by the response code. Gives that code, or the failure
// code when five sends could not deliver the frame. The station runs the command when the
// check byte arrives: with RepeatPolicy::Never a check byte whose answer was lost ends the
// exchange with the outcome unknown.
int sendFrameBytewise(const Bytes& frame, uint8_t checkByte, RepeatPolicy repeat,
                      CommandReply& reply) {
    for (int sends = 1;; ++sends) {
        bool delivered = true;
        for (size_t i = 0; i < frame.size(); ++i) {
            const uint8_t expected = i == 0 ? 1 : i + 1 == frame.size() ? 3 : 2;
            if (exchangeByte(frame[i], reply).value != expected) {
                delivered = false;
                break;
            }
        }
        if (delivered) {
            const ByteReply response = exchangeByte(checkByte, reply);
            if (!response.failed())
                return response.value;
            if (repeat == RepeatPolicy::Never) {
                reply.outcomeUnknown = true;
                return kByteProtocolFailure;
            }
        }
        if (!resyncLink(reply) || sends == kMaxFrameSends)
            return kByteProtocolFailure;
    }
}

// Sends a request byte up to five times until it is answered; a port that can no longer be
// used is not asked again.
std::optional<uint8_t> requestByte(uint8_t request, CommandReply& reply) {
    for (int sends = 0; sends < kMaxRequestSends; ++sends) {
        const ByteReply answer = exchangeByte(request, reply);
        if (!answer.failed())
            return answer.value;
        if (answer.portDead)
            return std::nullopt;
    }
    return std::nullopt;
}

Bytes readResponseData(uint8_t responseCode, CommandReply& reply) {
    const int count = responseCode - kLengthOffset;
    for (int pass = 1;; ++pass) {
        reply.error = false;
        reply.errorType = NoExchangeError;
        Bytes data;
        for (int i = 1; i <= count; ++i) {
            const std::optional<uint8_t> answer =
                requestByte(static_cast<uint8_t>(kChecksumRequest + i), reply);
            if (!answer) {
                reply.error = true;
                reply.errorType = NoAnswerError;
                return {};
            }
            data.push_back(*answer);
        }
        const std::optional<uint8_t> checksum = requestByte(kChecksumRequest, reply);
        if (!checksum) {
            reply.error = true;
            reply.errorType = NoAnswerError;
            return {};
        }
        if (*checksum == ResponseChecksum(responseCode, data))
            return data;
        if (pass == kMaxDataPasses) {
            reply.error = true;
            reply.errorType = ResponseCheckError;
            return {};
        }
    }
}

void exchangeBytewise(const Bytes& command, RepeatPolicy repeat, CommandReply& reply) {
    const Bytes frame = PrependLength(command);
    const uint8_t checkByte = CheckByte(FrameChecksum(frame));
    const int response = sendFrameBytewise(frame, checkByte, repeat, reply);
    if (response > kHighestValidResponse) {
        // More data than a response can carry: the station is out of step, not a reply.
        reply.responseCode = kByteProtocolFailure;
        reply.hasData = false;
        reply.error = true;
        reply.errorType = ResponseCheckError;
        return;
    }
    reply.responseCode = response;
    reply.hasData = response > kLengthOffset;
    if (reply.hasData)
        reply.data = readResponseData(static_cast<uint8_t>(response), reply);
}

// ---- Packet protocol ----

// Writes a packet whole and reads exactly `expected` answer bytes into it. Gives whether they
// came; a port that went away is noted in the reply.
bool exchangeDataWithServer(Bytes& packet, int expected, CommandReply& reply) {
    SerialPort& port = LinkPorts::server();
    PortGuard guard(QStringLiteral("ExchangeDataWithServer"));
    const auto fail = [&] {
        reply.portDead = reply.portDead || guard.portDead();
        if (StationLink.ByteLogMode)
            WriteByteLog(QStringLiteral("Transport byte error"));
        return false;
    };

    port.setInputLength(0);
    // Answers left over from an earlier packet (one that came short or late) belong to no
    // packet of this exchange: they are dropped, and this packet still goes out.
    int waiting = 0;
    if (!guard.run([&] { waiting = port.bytesWaiting(); }))
        return fail();
    if (waiting > 0 && !guard.run([&] { port.read(); }))
        return fail();
    if (StationLink.ByteLogMode)
        WriteByteLog(QStringLiteral("S ") + joinedBytes(packet));
    QByteArray out(static_cast<qsizetype>(packet.size()), Qt::Uninitialized);
    std::copy(packet.begin(), packet.end(), out.begin());
    if (!guard.run([&] { port.write(out); }))
        return fail();

    const QDeadlineTimer deadline(kReplyTimeoutMs);
    bool arrived = false;
    if (!guard.run(
            [&] { arrived = BytesArrived(WaitKind::StationReply, port, expected, deadline); }))
        return fail();
    if (!guard.run([&] { waiting = port.bytesWaiting(); }))
        return fail();
    if (!arrived || waiting < expected)
        return fail();
    // More answers than positions: all of them are read and discarded.
    QByteArray answers;
    if (!guard.run([&] { answers = port.read(); }))
        return fail();
    if (answers.size() != expected)
        return fail();
    std::copy(answers.begin(), answers.end(), packet.begin());
    if (StationLink.ByteLogMode)
        WriteByteLog(QStringLiteral("R ") + joinedBytes(Bytes(answers.begin(), answers.end())));
    return true;
}

void resyncPacketLink(int& state, CommandReply& reply) {
    Bytes zeros(kResyncPacketSize, 0);
    if (exchangeDataWithServer(zeros, kResyncPacketSize, reply) && zeros.back() == 0)
        state = SendAgain;
}

// One packet attempt: the command packet, or the re-request of the last response, then the
// data packet when the response announces data.
// `refused` tells whether the station answered 4 intact, its checksum fitting: it did not run
// the command.
Bytes exchangePacket(const Bytes& command, CommandReply& reply, int& state, bool& refused) {
    refused = false;
    Bytes packet;
    size_t responsePosition = 0;
    const bool reRequest = state == ReRequest;
    if (reRequest) {
        packet = {kReRequestByte, kChecksumRequest};
    } else {
        state = Resynchronise;
        packet = PrependLength(command);
        packet.push_back(CheckByte(FrameChecksum(packet)));
        packet.push_back(kChecksumRequest);
        responsePosition = command.size() + 1;
    }
    if (exchangeDataWithServer(packet, static_cast<int>(packet.size()), reply))
        state = Done;
    if (!reRequest) {
        const size_t n = command.size();
        for (size_t position = n; position >= 1; --position) {
            const uint8_t expected = position == n ? 3 : 2;
            if (packet[position] != expected)
                state = Resynchronise;
        }
        if (packet[0] != 1)
            state = Resynchronise;
    }
    if (state != Done)
        return {};

    const uint8_t response = packet[responsePosition];
    const uint8_t checksumAnswer = packet.back();
    reply.responseCode = response;
    if (response <= 3) {
        state = Resynchronise;
        return {};
    }
    if (response == kBadCheckByteResponse) {
        refused = checksumAnswer == ResponseChecksum(response, {});
        state = SendAgain;
        return {};
    }
    uint8_t checksum = response;
    Bytes data;
    if (response <= kLengthOffset) {
        reply.hasData = false;
    } else if (response <= kHighestValidResponse) {
        reply.hasData = true;
        const int count = response - kLengthOffset;
        Bytes requests(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            requests[static_cast<size_t>(i)] = static_cast<uint8_t>(kFirstDataRequest + i);
        if (exchangeDataWithServer(requests, count, reply)) {
            for (const uint8_t b : requests)
                checksum = AddToChecksum(checksum, b);
            data = requests;
        } else {
            state = ReRequest;
            reply.errorType = NoAnswerError;
        }
    }
    if (!(response <= kHighestValidResponse && (state != Done || checksumAnswer == checksum))) {
        state = ReRequest;
        reply.errorType = ResponseCheckError;
    }
    return data;
}

// With RepeatPolicy::Never the command packet goes out again only while the station cannot
// have run it: before it was first sent, or after the station refused it intact with 4 (bad
// check byte). Any other attempt would send it a second time: the exchange ends there, failed
// with the outcome unknown.
void exchangePackets(const Bytes& command, RepeatPolicy repeat, CommandReply& reply) {
    int state = Done;
    bool mayHaveRun = false;
    for (int attempt = 1; attempt <= kMaxPacketAttempts; ++attempt) {
        if (state == Resynchronise) {
            resyncPacketLink(state, reply);
        } else {
            const bool sendsCommand = state != ReRequest;
            if (sendsCommand && mayHaveRun && repeat == RepeatPolicy::Never)
                break;
            mayHaveRun = mayHaveRun || sendsCommand;
            bool refused = false;
            reply.data = exchangePacket(command, reply, state, refused);
            mayHaveRun = mayHaveRun && !refused;
        }
        if (state == Done) {
            reply.error = false;
            if (StationLink.ByteLogByFailure) {
                StationLink.ByteLogByFailure = false;
                StationLink.ByteLogMode = false;
            }
            return;
        }
        reply.error = true;
        reply.responseCode = kPacketProtocolFailure;
        StationLink.ByteLogMode = true;
        StationLink.ByteLogByFailure = true;
        WriteLogLine(QStringLiteral("\\USBComErr.log"),
                     QStringLiteral("ExCmd error: %1 - %2; %3; %4")
                         .arg(attempt)
                         .arg(state)
                         .arg(reply.errorType)
                         .arg(reply.responseCode));
    }
    reply.error = true;
    reply.responseCode = kPacketProtocolFailure;
    reply.outcomeUnknown = mayHaveRun && repeat == RepeatPolicy::Never;
}

} // namespace

CommandReply ExecuteServerCommand(const Bytes& command, RepeatPolicy repeat) {
    if (command.empty())
        throw TmError(ErrorNumber::InvalidArgument,
                      QStringLiteral("Invalid procedure call: a command needs its code"),
                      QStringLiteral("ExecuteServerCommand"));
    // The length byte is 64 + n and must stay below the request codes from 127 on.
    if (command.size() > kMaxCommandBytes)
        throw TmError(ErrorNumber::InvalidArgument,
                      QStringLiteral("Invalid procedure call: a command of %1 bytes is longer "
                                     "than the %2 the base station takes (command %3)")
                          .arg(command.size())
                          .arg(kMaxCommandBytes)
                          .arg(command.front()),
                      QStringLiteral("ExecuteServerCommand"));
    CommandReply reply;
    // One exchange at a time: a command asked from inside another's wait for its answer (a
    // window's timer) would take that answer off the line or put its own bytes among the
    // other's. It is not sent, and fails as a command without an answer.
    if (StationLink.ExchangeUnderWay) {
        WriteLogLine(QStringLiteral("\\USBComErr.log"),
                     QStringLiteral("ExCmd error: command %1 asked while another waited for its "
                                    "answer; not sent")
                         .arg(command.front()));
        reply.error = true;
        reply.errorType = NoAnswerError;
        reply.responseCode =
            StationLink.PacketMode == 1 ? kPacketProtocolFailure : kByteProtocolFailure;
        return reply;
    }
    const QScopedValueRollback underWay(StationLink.ExchangeUnderWay, true);
    if (StationLink.ByteLogMode)
        StationLink.ByteLogNewExchange = true;
    if (StationLink.PacketMode == 1)
        exchangePackets(command, repeat, reply);
    else
        exchangeBytewise(command, repeat, reply);
    return reply;
}

} // namespace tally
