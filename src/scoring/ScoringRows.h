#pragma once

// The result rows that a scoring run works on, read once from the session database into plain
// values, and the filtered views of them that the scoring of a board needs.

#include <QString>
#include <cstdint>
#include <vector>

namespace tally {

// One current result (a row of ScoreUpload). A NULL text reads as the empty text.
struct ScoreRow {
    int32_t ID = 0;
    int16_t Section = 0;
    int16_t Table = 0;
    int16_t Round = 0;
    int16_t Board = 0;
    int16_t PairNS = 0;
    int16_t PairEW = 0;
    QString Direction; // NS/EW: "N", "S", "E", "W", "NS" or "EW"
    QString Contract;
    QString Result;
    QString Remarks;
    int16_t SuspiciousContract = 0;
};

// One board's top: 2 x (counted results - 1).
struct BoardTop {
    int16_t Board = 0;
    int16_t Aantal = 0;
};

// A result counts for the board top when it was played: a contract of two characters or more,
// and remarks other than "Not played" (empty remarks, NULL included, count).
bool CountsForBoardTop(const ScoreRow& row);

// The tops of the boards that have a counted result, in board order; `rows` in board order.
std::vector<BoardTop> BoardTops(const std::vector<ScoreRow>& rows);
// The largest top; 0 without any.
int16_t MaximumTop(const std::vector<BoardTop>& tops);

// The rows of one board, in their order. `onlyValidContracts` keeps the contracts that start
// with a number above 0 and "PASS"; `leaveOutValidated` leaves out the results the director
// validated (SuspiciousContract 2).
std::vector<ScoreRow> FilterField(const std::vector<ScoreRow>& rows, int16_t board,
                                  bool onlyValidContracts, bool leaveOutValidated);

} // namespace tally
