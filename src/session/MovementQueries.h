#pragma once

#include "session/SectionKeys.h"

#include <QString>
#include <cstdint>

namespace tally {

// Questions about the movement that the scoring program wrote into RoundData. They read the
// open session database and change nothing in it.

// True for a one-winner movement (every pair ranked in one field, pairs changing direction).
// Section.Winners decides when it is 1 or 2; otherwise the section's RoundData does: a pair
// number that occurs twice in one round means the directions are numbered apart (two
// winners), a pair that plays in both directions means one winner. Errors reach the caller,
// among them a round below 1 (9) and a pair number beyond 0 to 4095 (9).
bool IsOneWinnerSection(int16_t section);

// Where a pair sits. The all-empty seating means that none was found.
struct PairSeating {
    SectionId Section;
    int16_t Table = 0;
    QString Direction; // "NS", "EW", or empty
    QString Seat;      // "N", "E", "S", "W", or empty

    bool operator==(const PairSeating&) const = default;
};

// The pairs a table starts with, as the base station is told them.
struct StartingPairs {
    int16_t NSPair = 0;
    int16_t EWPair = 0;

    bool operator==(const StartingPairs&) const = default;
};

// Both starting pairs of a table that sits idle in the first round that is played.
inline constexpr int16_t IdleTablePair = 999;

// The pairs of the table's first round in which a pair plays. Where the east-west pairs moved
// before play (Section.EWMoveBeforePlay), the east-west pair is the one seated that many tables
// further in the same round, wrapping once round the section's tables. A table without pairs in
// a round that another table plays is idle (999 and 999); a table that never decides keeps 0
// and 0. The phantom pair (Section.MissingPair) reads as 0, and with EWReturnHome the east-west
// pair is the north-south pair. Errors reach the caller: a section without its row (3021), an
// empty EWMoveBeforePlay or MissingPair (94), a shifted table still outside the section's
// tables after the wrap (9).
StartingPairs GetFirstPairsAtTable(SectionId section, int16_t table);

// Where the pair at the seat ("N", "E", "S", "W") of that table and round played its first
// round, with the direction it had there and the matching seat letter. One-winner sections
// look in both directions, two-winner sections in the seat's own, corrected by the east-west
// move before play. Not found, or failed: one error-log line, and the seating as far as it was
// filled (all empty when not found).
PairSeating FirstSeatingOfPair(SectionId section, int16_t table, int16_t round,
                               const QString& seat);

// The start table of the team of the pair at the seat: the table where that pair number sits
// north-south in the session's first round, in this section or, when pairs move across the
// field, in any section. Round 0 gives the given section, table and seat back. Not found: the
// all-empty seating; failed: one error-log line and the all-empty seating.
PairSeating GetStartSeatingOfTeamPair(SectionId section, int16_t table, int16_t round,
                                      const QString& seat);

// The lowest round in which a pair plays in the session with that GUID, of one section when
// one is given (SectionId() for all); 0 when there is none. Errors reach the caller.
int16_t GetFirstRound(const QString& sessionGuid, SectionId section);

} // namespace tally
