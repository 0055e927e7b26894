/*
 * Classifies a raw record by its length and a few bits of its leading bytes, with separate tests
 * for each wire protocol. RecognizeRecord picks off the one-byte 255 record, then hands over to
 * the protocol's tests, which return at the first match and end in Other. StepOf turns a kind into
 * its step number.
 */
#include "session/intake/RecordKind.h"

namespace tally {

namespace {

bool bit7(uint8_t b) {
    return (b & 0x80) != 0;
}

RecordKind recognizeByte(const Bytes& b, size_t n) {
    if (n == 2)
        return RecordKind::LogOnOff;
    // Has to precede the bidding and play test, which would also take such a record when b[1] has
    // its high bit set.
    if (n == 3 && b[2] == 0)
        return RecordKind::Empty;
    const bool plainAddress = n >= 3 && !bit7(b[0]) && !bit7(b[1]);
    if (plainAddress && n <= 9 && b[2] >= 84 && b[2] <= 87)
        return RecordKind::PlayerNumber;
    if (plainAddress && n >= 4 && n <= 10 && b[2] >= 64 && b[2] <= 83)
        return RecordKind::Ignored;
    // A 4-byte record whose address or values carry a high bit is no erasure: it goes on to
    // the kinds below.
    if (n == 4 && plainAddress && (b[2] & 0xC0) == 0 && (b[3] & 0xC0) == 0)
        return RecordKind::ResultErased;
    if ((n == 9 || n == 10) && !bit7(b[1]) && (b[2] & 0xC0) == 0 && (b[3] & 0xC0) == 0 &&
        (b[4] & 0xC0) == 0 && (b[5] & 0xC0) == 0)
        return RecordKind::Result;
    if (n >= 3 && n <= 9 && !bit7(b[0]) && bit7(b[1]))
        return RecordKind::BiddingAndPlay;
    return RecordKind::Other;
}

RecordKind recognizePacket(const Bytes& b, size_t n) {
    // -1 matches no nibble test, so a record of 0 or 1 byte ends as Other without b[1] being read.
    const int nibble = n >= 2 ? b[1] >> 4 : -1;
    if (n == 3 && (nibble == 0 || nibble == 1))
        return RecordKind::LogOnOff;
    if (n == 3 && nibble == 2)
        return RecordKind::Empty;
    // True for high nibbles 4 to 7: 0x52 & 192 is 64, but 0x3A & 192 is 0, so that 12-byte record
    // goes on to Result.
    if ((n == 11 || n == 12) && (b[1] & 192) == 64)
        return RecordKind::PlayerNumber;
    if (n == 5 && nibble == 3)
        return RecordKind::ResultErased;
    if (n == 12 && nibble == 3)
        return RecordKind::Result;
    if (n == 15 && !bit7(b[0]) && !bit7(b[1]))
        return RecordKind::DealEntered;
    if (n == 2 && !bit7(b[0]) && !bit7(b[1]))
        return RecordKind::DealErased;
    if (n >= 4 && n <= 61 && nibble == 8)
        return RecordKind::BiddingAndPlay;
    if (n == 4 && nibble == 0)
        return RecordKind::DirectorCall;
    return RecordKind::Other;
}

} // namespace

RecordKind RecognizeRecord(const Bytes& bytes, WireProtocol protocol) {
    const size_t n = bytes.size();
    if (n == 1 && bytes[0] == 255)
        return RecordKind::BufferOverload;
    return protocol == WireProtocol::Packet ? recognizePacket(bytes, n) : recognizeByte(bytes, n);
}

// Step numbers are not enum positions: PlayerNumber stands at 3 in the enum but gives step 2, so a
// cast cannot replace the switch.
std::optional<int16_t> StepOf(RecordKind kind) {
    switch (kind) {
    case RecordKind::LogOnOff:
        return 1;
    case RecordKind::PlayerNumber:
        return 2;
    case RecordKind::ResultErased:
        return 3;
    case RecordKind::Result:
        return 4;
    case RecordKind::BiddingAndPlay:
        return 5;
    case RecordKind::DirectorCall:
        return 9;
    case RecordKind::DealEntered:
        return 11;
    case RecordKind::DealErased:
        return 12;
    default:
        return std::nullopt;
    }
}

} // namespace tally
