#pragma once

#include "session/SectionKeys.h"

#include <QString>
#include <cstdint>

namespace tally {

// What closing the rounds of one table did.
struct ClosedRounds {
    bool held = false; // the base station holds the table
    int boards = 0;    // boards recorded as "Not played"
};

// Records every board of rounds 1 to `lastRound` that has no result at the table as "Not
// played": first in the session, whole, in one transaction (a ReceivedData row with the pairs of
// the table's RoundData row of that round, and the mark each row owes the base station), then in
// the base station (command 17 with no contract, no result and lead byte 64), each row shown in the
// results list and matrix with a program-log line. A board whose command 17 the base station
// refused is taken out of the session again and reported on a line of its own; one whose command
// got no answer stays stored with its mark owed (OwedStationCommands), reported, and sent again
// later. A table the base station does not hold (no status from command 10) is left alone; a
// round whose results cannot be read adds nothing. A table it holds gets one report line with
// the count. Database errors reach the caller; one that refuses the transaction (another
// program's lock) leaves both the session and the base station as they were.
ClosedRounds CloseTableRounds(SectionId section, int16_t table, int16_t lastRound, QString& report);

} // namespace tally
