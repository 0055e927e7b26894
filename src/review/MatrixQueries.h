#pragma once

// The movement's bounds that the results matrix is laid out by.

#include <QString>
#include <cstdint>

namespace tally {

// The lowest (or highest) board of the movement of the tables this computer serves, custom
// board lists included; 0 without a movement row.
int16_t GetBoardLimit(bool lowest);
// The highest Section.ID.
int16_t GetMaxSectionID();
// The lowest (or highest) pair number of the section's movement (0: all sections); 9999 (or 0)
// when it has none.
int16_t GetPairNumberLimit(int16_t section, bool lowest);
// The number of pair lines: every pair number from each section's lowest to its highest.
int16_t CountPairs();

// The letters of a table label before its first digit 1 to 9 (AB from AB12, A0 from A0),
// and the number from there on (12 from AB12, 7 from A7-N); both look at four characters.
QString GetLabelLetters(const QString& label);
int16_t GetLabelNumber(const QString& label);

} // namespace tally
