#pragma once

// The item lists that bring a session of the open session database to the app server: its
// sections, the players of its first round, its movement, its deals and their double-dummy
// analyses. Each builder reads the session by its GUID and lets every error (database, empty
// required field, unknown section) through to the caller. A list is empty, never absent, when
// nothing matches.

#include "common/AppWire.h"

#include <QString>
#include <cstdint>
#include <functional>

namespace tally {

// The lowest board of the whole movement table, for rounds that name no boards at all.
using LowestBoardSource = std::function<int16_t()>;

// Section 0 gives every section of the session.
AppItemList GetSectionCollection(const QString& sessionGuid, int16_t section);

// The players who sit down in the session's first round, up to four a table in the order
// North, South, East, West, with the number and plain-text name last entered for the seat.
// Section 0 gives the session, a section with table 0 that section, both that table; a table
// without a section is ignored.
AppItemList GetPlayerCollection(const QString& sessionGuid, int16_t section, int16_t table);

// One item for each pair of every round and table below 4000, the NS pair's before the EW
// pair's; the section's missing pair has no item and shows as opponent "0". Section 0 gives the
// session.
AppItemList GetMovementCollection(const QString& sessionGuid, int16_t section,
                                  const LowestBoardSource& lowestBoard);

// The custom list when there is one, else the boards from low to high joined by "," (a high
// board below the low one counts as the low one).
QString GetBoardListText(int16_t lowBoard, int16_t highBoard, const QString& customBoards);

// Section 0 gives the session's deals, a section its deals, a section and board that deal; a
// board without a section filters nothing.
AppItemList GetHandRecordCollection(const QString& sessionGuid, int16_t section, int16_t board);

// The analysed deals, filtered as GetHandRecordCollection. The points of the four hands only
// when HandEvaluation has them.
AppItemList GetBoardAnalysisCollection(const QString& sessionGuid, int16_t section, int16_t board);

// The analysis items made again of the boards' analyses as they stand now: the board of an item
// with a new deal and no analysis yet gives none. An item that names no board stays as it is.
AppItemList CurrentBoardAnalyses(const QString& sessionGuid, const AppItemList& items);

} // namespace tally
