#pragma once

#include "session/SectionKeys.h"

#include <cstdint>
#include <vector>

namespace tally {

// Where the bidding-and-play stream of a table stands.
struct TablePlayEntry {
    int16_t Round = 0;    // the round being played, 0 while not yet set
    int16_t Board = 0;    // the board being played, 0 while not yet set
    int16_t NextItem = 0; // the item code that continues the stream; 0: a new board starts
};

// One entry for every table a record can name, sections 1 to 78 and tables 1 to 4095, all 0
// at start. The entries are made at the first use.
class TablePlayStates {
public:
    static constexpr int Sections = 78;
    static constexpr int Tables = 4095;

    // Outside the bounds: the subscript error (9) naming the section and table.
    TablePlayEntry& operator()(SectionId section, int table);
    // Every entry back to 0.
    void clear() { m_entries.clear(); }

private:
    std::vector<TablePlayEntry> m_entries;
};

} // namespace tally
