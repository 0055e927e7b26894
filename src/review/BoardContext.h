#pragma once

// The board around one result in the score-correction dialog: every result of the board in the
// result's scoring group, the deal, its double-dummy table and the hands' points; and the
// validation of the group's identical results once the director accepts a flagged contract.

#include <cstdint>

class QTreeWidget;

namespace tally {

class DDSUserControl;
class HCPUserControl;
class Table;

// Adds a row to `list` for each stored result of the board in the group of the section's table:
// every entry, replaced and erasure entries included, with its section letter, pairs, declarer,
// contract and result, and North-South score; flagged rows bold red, validated rows bold green.
void FillBoardResultsList(QTreeWidget* list, int16_t board, int16_t table, int16_t section);

// The deal of the section's board, when the session holds one.
void ShowHandRecord(Table& deal, int16_t section, int16_t board);

// The double-dummy levels and the high-card points of the section's board, when the session
// holds its evaluation.
void ShowHandEvaluation(DDSUserControl& doubleDummy, HCPUserControl& points, int16_t section,
                        int16_t board);

// Marks as validated (2) every other flagged (1) result of the row's board in its group that
// holds the same stored contract, result and direction. False, after the message saying so,
// when no row holds the ID; database errors reach the caller.
bool ValidateMatchingResults(int32_t id);

} // namespace tally
