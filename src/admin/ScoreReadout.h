#pragma once

#include "session/SectionKeys.h"

#include <QString>
#include <cstdint>

namespace tally {

// Reading back what the base station holds of a table's results, round by round, as a listing
// for the director, and on request storing every result read as a new ReceivedData row.

// Appends the listing of the table (addressed by its section's link number) to `listing`: a
// header line per round from round 1 until the base station has no data (63 rounds in the byte
// protocol, 255 in the packet protocol), then a line per board. With `save`, every board that
// has a result is stored through the result intake with its program-log line and list row, and
// afterwards the monitor grids and the results stamp are renewed. A failed exchange or an error
// while storing ends the table with the error box; the listing keeps what was appended. True
// when the table was read to its end (and, with `save`, everything read was stored).
bool ReadTableScoresFromServer(SectionCode sectionCode, int16_t table, QString& listing, bool save);

// The listing of every table the base station holds, without storing, in the report window.
void ShowServerScores();

} // namespace tally
