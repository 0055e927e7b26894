#pragma once

#include <cstdint>
#include <vector>

namespace tally {

// Bytes as they travel to and from the base station. Where the wire layouts count positions
// from 1, position p is element p - 1.
using Bytes = std::vector<uint8_t>;

// One value for one byte position: outside 0 to 255 is the overflow error (6), raised to the
// caller.
uint8_t ToWireByte(long value);

} // namespace tally
