/*
 * Simulates the base station one received byte at a time. Each byte passes the injected faults,
 * then a state machine that collects frames, checks them and hands whole commands to the handler
 * registered for their first byte. The handler's reply is stored as the last response: its code
 * answers the check byte, and later requests fetch the checksum and the data bytes from the store.
 * Faults are placed by a running count of received bytes, so their order and timing depend on that
 * count alone.
 */
#include "basestation/BaseStation.h"

#include "link/Framing.h"

#include <QRegularExpression>
#include <stdexcept>
#include <string>

namespace tally::sim {

namespace {

constexpr uint8_t kNameRequest = 85;
constexpr uint8_t kVersionRequest = 0x80;
constexpr uint8_t kCommunicationVersionRequest = 0x40;
constexpr int kNameLength = 16;
// A response code above kLengthOffset announces its data length as the code minus that offset, so
// the highest valid code sets the limit.
constexpr size_t kMaxDataBytes = kHighestValidResponse - kLengthOffset;

// A window fault covers a span of received bytes, whatever they are. The two others wait for a
// fitting event and are used up one by one through `consume`.
bool isWindowFault(FaultKind kind) {
    return kind != FaultKind::CorruptChecksum && kind != FaultKind::ForceResponse;
}

} // namespace

BaseStation::BaseStation(StationOptions options) : m_options(std::move(options)) {
    firmwareReply(); // a firmware text the reply cannot carry fails here, not mid-session
    registerStandardCommands();
}

WireProtocol BaseStation::protocol() const {
    return m_options.packetProtocol ? WireProtocol::Packet : WireProtocol::Byte;
}

BaseStation::TableKey BaseStation::tableAt(const Bytes& command, size_t position) const {
    return tableAt(command, position, protocol());
}

BaseStation::TableKey BaseStation::tableAt(const Bytes& command, size_t position,
                                           WireProtocol protocol) const {
    const size_t size = protocol == WireProtocol::Packet ? 3 : 2;
    // At position 1 the packet protocol needs a command of at least four bytes, the byte protocol
    // three. The check also keeps the copy below from starting past the end.
    if (command.size() < position + size)
        throw MalformedCommand{};
    const TableAddress address = DecodeTableAddress(
        Bytes(command.begin() + static_cast<long>(position), command.end()), protocol);
    return {address.sectionCode, address.table};
}

int BaseStation::serverType() const {
    return ServerTypeOf(m_options.firmware);
}

void BaseStation::setCommand(uint8_t code, Command command) {
    m_commands[code] = std::move(command);
}

// Hands out a copy, so a caller can keep the old handler, replace it with setCommand and still
// call the old one from the new.
BaseStation::Command BaseStation::command(uint8_t code) const {
    const auto found = m_commands.find(code);
    return found == m_commands.end() ? Command() : found->second;
}

// The armed faults, the list of executed commands and the last response are not part of Memory and
// stay; the Reset fault clears the last response itself.
void BaseStation::clearMemory() {
    m_memory = Memory{};
}

Bytes BaseStation::firmwareReply() const {
    static const QRegularExpression pattern(
        QStringLiteral("^([a-g]?)([1-8])\\.([0-3])(?:\\.(\\d{1,3}))?$"));
    const QRegularExpressionMatch match = pattern.match(m_options.firmware);
    if (!match.hasMatch())
        throw std::invalid_argument("firmware text the reply cannot carry: " +
                                    m_options.firmware.toStdString());
    const QString letter = match.captured(1);
    const int type = letter.isEmpty() ? 0 : letter[0].unicode() - 96;
    // The type letter (a is 1, none is 0) goes into the top three bits, the major number less 1
    // into the next three and the minor into the low two. "c2.1" gives 96 + 4 + 1 = 101.
    Bytes reply = {static_cast<uint8_t>(type << 5 | (match.captured(2).toInt() - 1) << 2 |
                                        match.captured(3).toInt())};
    const bool withBuild = !match.captured(4).isEmpty();
    // With a protocol level but no build, a build of 0 is sent so that the level stays the third
    // byte.
    if (withBuild || m_options.protocolLevel >= 0)
        reply.push_back(ToWireByte(withBuild ? match.captured(4).toInt() : 0));
    if (m_options.protocolLevel >= 0)
        reply.push_back(ToWireByte(m_options.protocolLevel));
    return reply;
}

void BaseStation::queueRecord(Bytes record) {
    if (record.size() > kMaxDataBytes)
        throw std::invalid_argument("a record carries at most 62 bytes, not " +
                                    std::to_string(record.size()));
    m_memory.records.push_back(std::move(record));
}

void BaseStation::inject(const Fault& fault) {
    // `receive` counts a byte before it tests the faults: after 10 bytes, atByte 1 gives first =
    // 11, the next byte, and a count of 2 covers bytes 11 and 12.
    m_faults.push_back({fault, m_received + fault.atByte, fault.count});
}

void BaseStation::lineReturned() {
    m_portGone = false;
    // A PortGone window still open would take the port away again at the next byte. A frame cut
    // off by the loss is given up, but the last response can still be asked for.
    std::erase_if(m_faults,
                  [](const ArmedFault& armed) { return armed.fault.kind == FaultKind::PortGone; });
    m_mode = Mode::Idle;
}

bool BaseStation::windowActive(FaultKind kind) const {
    for (const ArmedFault& armed : m_faults) {
        if (armed.fault.kind == kind && m_received >= armed.first &&
            m_received < armed.first + armed.fault.count)
            return true;
    }
    return false;
}

// Uses up one count of the first armed fault of that kind whose start has been reached. `value` is
// written only when the result is true.
bool BaseStation::consume(FaultKind kind, uint8_t* value) {
    for (ArmedFault& armed : m_faults) {
        if (armed.fault.kind == kind && m_received >= armed.first && armed.remaining > 0) {
            --armed.remaining;
            if (value)
                *value = armed.fault.value;
            return true;
        }
    }
    return false;
}

QByteArray BaseStation::receive(const QByteArray& bytes) {
    QByteArray answers;
    for (const char b : bytes)
        answers += receive(static_cast<uint8_t>(b));
    return answers;
}

QByteArray BaseStation::receive(uint8_t byte) {
    if (m_portGone)
        return {};
    // Bytes that arrive while the port is gone are not counted, so faults placed further on do not
    // come nearer meanwhile.
    ++m_received;
    if (windowActive(FaultKind::PortGone)) {
        m_portGone = true;
        return {};
    }
    if (windowActive(FaultKind::Reset)) {
        clearMemory();
        m_mode = Mode::Idle;
        m_lastCode = 0;
        m_lastData.clear();
        m_lastChecksum = 0;
        return {};
    }
    // A dropped byte leaves the state machine where it was. A muted one, below, has already passed
    // through `answer`, so its command may have been executed although no answer goes out.
    if (windowActive(FaultKind::DropByte))
        return {};

    m_checksumAnswered = false;
    std::optional<uint8_t> reply = answer(byte);
    QByteArray out;
    if (!reply || windowActive(FaultKind::MuteAnswer))
        return out;
    // The order of the two tests matters: the fault is used up only by a byte that asked for the
    // checksum. The stored checksum stays right, so a later request can get the correct one.
    if (m_checksumAnswered && consume(FaultKind::CorruptChecksum))
        *reply = static_cast<uint8_t>(*reply + 1);
    for (const ArmedFault& armed : m_faults) {
        if (armed.fault.kind == FaultKind::ReplaceAnswer && m_received >= armed.first &&
            m_received < armed.first + armed.fault.count)
            *reply = armed.fault.value;
    }
    out += static_cast<char>(*reply);
    if (windowActive(FaultKind::ExtraAnswer))
        out += static_cast<char>(0);
    std::erase_if(m_faults, [this](const ArmedFault& armed) {
        return isWindowFault(armed.fault.kind) ? m_received >= armed.first + armed.fault.count
                                               : armed.remaining == 0;
    });
    return out;
}

std::optional<uint8_t> BaseStation::answer(uint8_t byte) {
    switch (m_mode) {
    case Mode::Frame: {
        m_frame.push_back(byte);
        const size_t commandBytes = m_frame.size() - 1;
        // For a length byte of kLengthOffset + 2 the answers are 1, then 2 and 3 for the two
        // command bytes. Within a frame each byte counts as content, even one that is a request
        // when idle.
        if (commandBytes == static_cast<size_t>(m_frame[0] - kLengthOffset)) {
            m_mode = Mode::CheckByte;
            return 3;
        }
        return 2;
    }
    case Mode::CheckByte: {
        m_mode = Mode::Idle;
        // The checksum covers the length byte, but the handler gets the command without it. A
        // wrong check byte executes nothing, and its code becomes the last response.
        if (byte == CheckByte(FrameChecksum(m_frame)))
            respond(execute(Bytes(m_frame.begin() + 1, m_frame.end())));
        else
            respond({kBadCheckByte, {}});
        return m_lastCode;
    }
    case Mode::Identification:
        if (byte == kNameRequest) {
            const QString& name = m_options.deviceName;
            // A name shorter than 16 characters is filled up with zeros. After the sixteenth
            // answer one byte is swallowed without a reply.
            const uint8_t letter =
                m_nameIndex < name.size() ? static_cast<uint8_t>(name[m_nameIndex].toLatin1()) : 0;
            if (++m_nameIndex == kNameLength)
                m_mode = Mode::SkipOne;
            return letter;
        }
        // Any other byte ends the identification and is handled as if the station had been idle,
        // so it may open a frame at once.
        m_mode = Mode::Idle;
        return answerIdle(byte);
    case Mode::SkipOne:
        m_mode = Mode::Idle;
        return std::nullopt;
    case Mode::Idle:
        break;
    }
    return answerIdle(byte);
}

std::optional<uint8_t> BaseStation::answerIdle(uint8_t byte) {
    if (byte > kLengthOffset && byte <= kHighestValidResponse) {
        m_frame = {byte};
        m_mode = Mode::Frame;
        return 1;
    }
    if (byte == kReRequestByte)
        return m_lastCode;
    if (byte == kChecksumRequest) {
        m_checksumAnswered = true;
        return m_lastChecksum;
    }
    if (byte >= kFirstDataRequest) {
        // 0xC2 gives index 1, the first data byte, and 0xFF gives 62, the last a response can
        // carry. Requests past the end of the data are answered by 0.
        const size_t index = byte - kChecksumRequest;
        return index <= m_lastData.size() ? m_lastData[index - 1] : 0;
    }
    if (byte == kVersionRequest) {
        m_mode = Mode::Identification;
        m_nameIndex = 0;
        return m_options.versionByte;
    }
    if (byte == kCommunicationVersionRequest)
        return m_options.communicationVersion;
    return 0;
}

Reply BaseStation::execute(const Bytes& command) {
    // Recorded before the lookup, so the list also holds commands that a ForceResponse fault
    // answers or that no handler knows.
    m_executed.push_back(command);
    uint8_t forced = 0;
    if (consume(FaultKind::ForceResponse, &forced)) {
        const bool announcesData = forced > kLengthOffset && forced <= kHighestValidResponse;
        // The zeros match the length the code announces: a forced kLengthOffset + 3 comes with
        // three of them.
        return {forced, announcesData ? Bytes(forced - kLengthOffset, 0) : Bytes{}};
    }
    const auto handler = m_commands.find(command[0]);
    if (handler == m_commands.end())
        return {kUnknownCommand, {}};
    try {
        return handler->second(*this, command);
    } catch (const MalformedCommand&) {
        return {kUnknownCommand, {}};
    }
}

void BaseStation::respond(const Reply& reply) {
    if (reply.data.size() > kMaxDataBytes)
        throw std::logic_error("a response carries at most 62 data bytes");
    m_lastCode = reply.code;
    m_lastData = reply.data;
    m_lastChecksum = ResponseChecksum(reply.code, reply.data);
}

} // namespace tally::sim
