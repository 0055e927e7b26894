/*
 * Derives board tops from result rows already in memory and picks out the rows of one board;
 * nothing here reads or changes the database.
 */
#include "scoring/ScoringRows.h"

#include "platform/VbHelpers.h"
#include "platform/db/Value.h"

#include <algorithm>

namespace tally {

bool CountsForBoardTop(const ScoreRow& row) {
    return row.Contract.size() > 1 &&
           !db::sameTextIgnoringCase(row.Remarks, QStringLiteral("Not played"));
}

std::vector<BoardTop> BoardTops(const std::vector<ScoreRow>& rows) {
    std::vector<BoardTop> tops;
    // The inner loop moves the iterator past a whole run of equal board numbers, so rows out of
    // board order would give a board several tops. Four rows with one "Not played" count 3 and
    // give 2 x (3 - 1) = 4; a single counted result still gets an entry, with top 0.
    for (auto row = rows.begin(); row != rows.end();) {
        const int16_t board = row->Board;
        int counted = 0;
        for (; row != rows.end() && row->Board == board; ++row)
            counted += CountsForBoardTop(*row) ? 1 : 0;
        if (counted > 0)
            tops.push_back({board, int16_t(2 * (counted - 1))});
    }
    return tops;
}

int16_t MaximumTop(const std::vector<BoardTop>& tops) {
    int16_t top = 0;
    for (const BoardTop& board : tops)
        top = std::max(top, board.Aantal);
    return top;
}

std::vector<ScoreRow> FilterField(const std::vector<ScoreRow>& rows, int16_t board,
                                  bool onlyValidContracts, bool leaveOutValidated) {
    std::vector<ScoreRow> filtered;
    for (const ScoreRow& row : rows) {
        if (row.Board != board)
            continue;
        // Val reads the leading number, so a contract starting with 4 passes.
        if (onlyValidContracts && !(Val(row.Contract) > 0 ||
                                    db::sameTextIgnoringCase(row.Contract, QStringLiteral("PASS"))))
            continue;
        if (leaveOutValidated && row.SuspiciousContract == 2)
            continue;
        filtered.push_back(row);
    }
    return filtered;
}

} // namespace tally
