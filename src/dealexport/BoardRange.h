#pragma once

// Which boards the deal exports write, and the file name of each section's file.

#include "platform/db/Database.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace tally {

// One board of a section's range; `present` when HandRecord holds its deal.
struct BoardKey {
    int16_t section = 0;
    int16_t board = 0;
    bool present = false;

    QString key() const; // "S1B10"
};
using BoardKeys = std::vector<BoardKey>;

// The lowest first board and the highest last board over the section's rounds that have both
// above 0. Error 94 when the section has no such round.
struct BoardRange {
    int16_t lowest = 0;
    int16_t highest = 0;
};
BoardRange SectionBoardRange(db::Database& database, int16_t section);

// Every board of each HandRecord section's range, sections and boards ascending; true when none
// is missing from HandRecord.
bool CheckBoardContinuity(db::Database& database, BoardKeys& keys);
void AddBoardKey(BoardKeys& keys, int16_t section, int16_t board, bool present);

// The file of one section among several: " - Section <letter>" goes in front of the extension of
// the file-name part, or at the end of a name without one. With one section the name stays.
QString MakeSectionFileName(const QString& fileName, const QString& letter, bool severalSections);

} // namespace tally
