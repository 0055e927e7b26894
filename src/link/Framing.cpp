/*
 * Builds the command frame and computes its checksums; a frame's checksum covers the length byte
 * too, so PrependLength comes before FrameChecksum.
 */
#include "link/Framing.h"

namespace tally {

Bytes PrependLength(const Bytes& command) {
    Bytes framed;
    framed.reserve(command.size() + 1);
    framed.push_back(ToWireByte(static_cast<long>(command.size()) + kLengthOffset));
    framed.insert(framed.end(), command.begin(), command.end());
    return framed;
}

uint8_t AddToChecksum(uint8_t checksum, uint8_t byte) {
    // The rotation makes the result depend on byte order: 0x81 becomes 0x03 before the byte is
    // added.
    const unsigned rotated = ((checksum << 1) | (checksum >> 7)) & 0xFFu;
    return static_cast<uint8_t>((rotated + byte) & 0xFFu);
}

uint8_t FrameChecksum(const Bytes& bytes) {
    uint8_t checksum = 0;
    for (const uint8_t b : bytes)
        checksum = AddToChecksum(checksum, b);
    return checksum;
}

uint8_t CheckByte(uint8_t checksum) {
    // For 200: 200 / 64 is 3, 203 & 63 is 11, and setting the top bit gives 139.
    return static_cast<uint8_t>(((checksum + checksum / 64) & 63) | 128);
}

uint8_t ResponseChecksum(uint8_t responseCode, const Bytes& data) {
    uint8_t checksum = responseCode;
    for (const uint8_t b : data)
        checksum = AddToChecksum(checksum, b);
    return checksum;
}

} // namespace tally
