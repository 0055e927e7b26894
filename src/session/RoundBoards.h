#pragma once

#include <QString>
#include <cstdint>
#include <vector>

namespace tally {

// The number of boards every table plays in every round, by section, table and round (each
// from 1 to the highest in RoundData); 0 where RoundData has no row.
class RoundBoardCounts {
public:
    // All cells 0, with these highest section, table and round numbers.
    void resize(int sections, int tables, int rounds);
    // No cells at all (the session is closed).
    void clear();
    bool empty() const { return m_cells.empty(); }
    // Outside the bounds: the subscript error (9).
    int16_t& operator()(int section, int table, int round);
    int16_t operator()(int section, int table, int round) const;

private:
    size_t cell(int section, int table, int round) const;

    int m_sections = 0;
    int m_tables = 0;
    int m_rounds = 0;
    std::vector<int16_t> m_cells;
};

// A board list ("5, 3,3 ,x,7") in its one form: each board from 1 to 127 once, ascending,
// separated by "," ("3,5,7"); pieces without such a number are left out. A piece beyond the
// 16-bit range raises the overflow error (6), naming `where` the list was read (RoundDataPlace),
// the list and the piece.
QString NormaliseBoardList(const QString& boardList, const QString& where = {});
// "RoundData, section 1, table 3, round 2, field CustomBoards": where a round's board list is.
QString RoundDataPlace(int section, int table, int round);

// Rebuilds RunningSession.RoundBoardCount from RoundData: the boards of CustomBoards when it lists
// any, else HighBoard - LowBoard + 1. Errors reach the caller: an empty RoundData (94), a section,
// table or round below 1 (9), an empty LowBoard or HighBoard where the list is empty (94).
void LoadRoundBoards();

} // namespace tally
