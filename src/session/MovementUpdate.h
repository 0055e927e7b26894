#pragma once

#include "link/CommandExchange.h"
#include "session/SectionKeys.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace tally {

// Replaces what the base station holds of a table's movement from a round on, without adding
// the table again: out of play (9), the rounds deleted from `fromRound` (15), unless
// `deleteOnly` the new rounds sent (14 each, and in the packet protocol from round 1 the
// starting pairs, 30, unless the table sits idle), in the packet protocol the terminal settings
// sent again (12, 19) when the table's scoring-program flag is not the wanted one, back in play
// (8). `fromRound` 257 to 511 means the round 256 lower with the scoring-program flag set, and
// is lowered so in the caller's variable. `wholeMovement` rebuilds from round 1 with the rounds
// before `fromRound` sent as rounds without play. Each step appends its outcome to the report;
// a completed update writes one program-log line (", Manual update" for `manual`). A round the
// one-byte round of the commands cannot carry (outside 1 to 255) is refused with a report line
// before anything is sent, so no table is left out of play. Gives the first reply that did not
// get its answer (the connection lost on the way), else the empty reply. Database errors reach
// the caller.
CommandReply UpdateTableMovement(SectionId section, int16_t table, int16_t& fromRound,
                                 QString& report, bool wholeMovement, bool deleteOnly, bool manual);

// The scoring-program flag of the terminal settings as the table's data (command 13) gives it:
// bit 4 of the ninth byte; `flag` is empty when the reply failed or carried too few bytes.
struct ScoringProgramFlag : CommandReply {
    std::optional<bool> flag;
};
ScoringProgramFlag ReadScoringProgramFlag(int sectionCode, int16_t table);

} // namespace tally
