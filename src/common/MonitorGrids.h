#pragma once

#include <QString>
#include <cstdint>
#include <functional>

class QTableWidget;
class QTableWidgetItem;

namespace tally {

// The columns of the monitor grids that name a table, and the first count column.
inline constexpr int kMonitorSectionColumn = 2;
inline constexpr int kMonitorSectionNumberColumn = 3;
inline constexpr int kMonitorTableColumn = 4;
inline constexpr int kMonitorFirstCountColumn = 5;

// The main window's round and board monitor grids (`fleMonitor` 0 and 1): row 0 holds the
// headers; columns 0 fixed, 1 computer, 2 section letter, 3 section number, 4 table, then one
// column per round (grid 0) or board (grid 1) counting the results received.
struct MonitorGridSet {
    QTableWidget* grids[2] = {nullptr, nullptr};
    // Reloads grid 0 or 1 from its result-count query.
    std::function<void(int grid)> refresh;
    // The number of boards that a section's table plays in a round.
    std::function<int(int section, int table, int round)> roundBoardCount;
};

// Reloads and formats both grids, then colours grid 0 by completeness.
void FormatMonitorGrids(const MonitorGridSet& set);
// The item of a grid cell, made when the cell has none yet.
QTableWidgetItem* GridCell(QTableWidget* grid, int row, int column);
// The text of a grid cell; empty when the cell has no item.
QString GridCellText(const QTableWidget* grid, int row, int column);
// What a header cell of a grid stands for: a section by its ID, and a table or pair of it. It is
// kept with the cell because the cell's text cannot lead back to it: sections of two sessions
// lettered alike, or "A" and "a", show the same letters.
struct GridLineKey {
    int16_t section = 0; // Section.ID; 0 for none
    int16_t number = 0;  // the table or pair
    int16_t round = 0;   // a line of a seat in one round: its round, shown or not
    bool operator==(const GridLineKey&) const = default;
};
void SetGridLineKey(QTableWidget* grid, int row, int column, GridLineKey key);
// The key kept with the cell; zeros when it has none.
GridLineKey GridLineKeyOf(const QTableWidget* grid, int row, int column);
// Colours the cells of grid 0: white no result, green complete, yellow one missing, red more
// missing; a cell with more results than boards keeps its colour.
void MarkMonitorGridBoards(const MonitorGridSet& set);

// The parts of the formatting for one row (the header row 0 included) or one count column of a
// grid, as FormatMonitorGrids gives them to every row and column.
void FormatMonitorGridRow(QTableWidget* grid, int row);
void FormatMonitorGridColumn(QTableWidget* grid, int column);
// Colours one count cell of grid 0 for a table that plays `boards` boards in the cell's round.
void MarkMonitorGridCell(QTableWidget* grid, int row, int column, int boards);

// Prepares the players grid `flePlayers`: the header row (table, number, name, round) and
// `rowCount` rows in all, the header included.
void FormatPlayersGrid(QTableWidget* grid, int rowCount);

} // namespace tally
