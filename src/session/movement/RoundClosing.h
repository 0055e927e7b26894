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
// played": in the base station (command 17 with no contract, no result and lead byte 64), then
// as a ReceivedData row with the pairs of the table's RoundData row of that round, shown in the
// results list and matrix, and a program-log line. A board whose command 17 the base station
// refused is reported on a line of its own and not stored. A table the base station does not
// hold (no status from command 10) is left alone; a round whose results cannot be read adds
// nothing; a connection lost on the way leaves the rest of the table. A table it holds gets one
// report line with the count. Database errors reach the caller.
ClosedRounds CloseTableRounds(SectionId section, int16_t table, int16_t lastRound, QString& report);

} // namespace tally
