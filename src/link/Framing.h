#pragma once

#include "link/Bytes.h"

namespace tally {

// The frame of a command: the length byte L = n + 64 in front of the n command bytes, and
// the check byte K computed from the checksum over L and the command bytes. The same
// checksum over the response code and its data bytes guards a response.

// Request bytes of the framings.
constexpr uint8_t kReRequestByte = 0xC0;   // asks for the last response code again
constexpr uint8_t kChecksumRequest = 0xC1; // asks for the response checksum
constexpr uint8_t kFirstDataRequest = 0xC2;
constexpr int kLengthOffset = 64;
constexpr int kResyncPacketSize = 65;
// Codes above this announce more data bytes than a response can carry.
constexpr int kHighestValidResponse = 126;

Bytes PrependLength(const Bytes& command);
// Rotates the checksum left by one bit, then adds the byte modulo 256.
uint8_t AddToChecksum(uint8_t checksum, uint8_t byte);
uint8_t FrameChecksum(const Bytes& bytes);
// K = ((c + c \ 64) AND 63) OR 128: always 128 to 191.
uint8_t CheckByte(uint8_t checksum);
// The checksum of a response: its code followed by its data bytes.
uint8_t ResponseChecksum(uint8_t responseCode, const Bytes& data);

} // namespace tally
