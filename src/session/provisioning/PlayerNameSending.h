#pragma once

#include "link/CommandExchange.h"
#include "session/SectionKeys.h"

#include <vector>

namespace tally {

// The sections whose player names were passed on, each once in the order first met (ascending
// section ID), and the first reply that did not get its answer (the empty reply when none).
struct UpdatedNameSections : CommandReply {
    std::vector<SectionId> sections;
};

// Passes on the PlayerNumbers rows marked Updated of the tables loaded in the base station and
// served here: each name goes (packet protocol, command 29) to the seat where the pair started,
// deciphered, and into "\NameLog.log" as stored; then its mark is cleared. A name whose command
// did not get its answer keeps its mark and ends the work, so it and the rows after it are sent
// again later. A row whose first seating is not found gets no command, one error-log line and
// its mark cleared. A name longer than PlayerNumbers.Name holds (the scoring program wrote it)
// is passed on and logged cut to the field's size, with one error-log line; its row stays as
// stored. Without `quiet` the wait window is shown and the players grid refreshed at
// the end. Database errors reach the caller; the rows not yet handled keep their marks.
UpdatedNameSections SendUpdatedPlayerNames(bool quiet);

} // namespace tally
