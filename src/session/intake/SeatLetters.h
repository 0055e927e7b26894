#pragma once

#include <QString>
#include <cstdint>

namespace tally {

// Seats are stored as the letters "N", "E", "S" and "W", compared exactly: "n" is no seat.

// The seat number that base-station commands carry, clockwise from North: "N" 0, "E" 1, "S" 2,
// "W" 3; any other text 0.
uint8_t DirectionToNumber(const QString& seat);

// The seat's name in the current language ("North", "East", ...); empty for any other text.
QString GetDirectionName(const QString& seat);

} // namespace tally
