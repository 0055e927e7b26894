#pragma once

// The result-count grids and the players grid of the main window.

#include <array>

class QTableWidget;

namespace tally {

// Reloads both count grids (`fleMonitor` 0 by round, 1 by board) from the result-count queries,
// every table in program mode 0, else this computer's tables, and colours them.
void RefreshMonitorViews(const std::array<QTableWidget*, 2>& grids);

// Fills the players grid `flePlayers` from the player numbers of the tables shown; an empty
// list leaves the grid as it was.
void RefreshPlayerNamesView(QTableWidget* grid);

} // namespace tally
