#pragma once

#include "session/intake/IntakeRecord.h"

#include <QString>
#include <cstdint>

namespace tally {

// The step number of player-number records.
constexpr int16_t kPlayerNumberStep = 2;

// The number text of digit bytes: each byte gives its low nibble, then its high nibble; a
// nibble v from 1 up is the digit v - 1, and a nibble 0 ends the number at once.
QString PlayerNumberDigits(const Bytes& digits);

// A player entered a player number at a table: byte protocol, 3 to 9 bytes, seat b3 - 84 and
// digits from b4; packet protocol, 11 bytes (digits from b4) or 12 bytes (round b4, digits from
// b5 when the round is not 0). Inside the pass's transaction the PlayerNumbers row of the seat
// is made when missing and given the number, the time and the name: looked up by the number,
// or with name source 2 the stored name kept as stored. With a round and number entry once per
// session the number goes to the seat where the pair played its first round. After the commit:
// the program-log line, the pass's PlayerNamesChanged, command 29 with the number and the plain
// name back to the seat (packet protocol, showing player names on, and only when that seat was
// found), and the app item of a published section.
RecordOutcome HandlePlayerNumberRecord(const IntakeRecord& record);

// The names that this instance's player-number records left owed because the player lookup
// failed when they came, looked up again: each found is stored in the row that still holds the
// record's number without a name, and passed on as the record passes on a name (command 29 to
// the seat, the app item into `pass`; the concurrent instance marks it Updated). A row without a
// name that another program wrote is never touched. Answers whether a name was stored. A lookup
// that still fails raises its PlayerLookupError and leaves the rest for a later call. Nothing
// with name source 2.
bool FollowOwedPlayerNames(ReadPassState& pass);

} // namespace tally
