#pragma once

// The result-count grids and the players grid of the main window.

#include <array>
#include <memory>

class QTableWidget;

namespace tally {

// Reloads both count grids (`fleMonitor` 0 by round, 1 by board) from the result-count queries,
// every table in program mode 0, else this computer's tables, and colours them.
void RefreshMonitorViews(const std::array<QTableWidget*, 2>& grids);

struct ShownCounts;

// The count grids as the intake keeps them: rebuilt in full from the count queries, and after a
// read pass brought up to date with only the results stored since, so that a pass costs what it
// read, not what the session holds. They show the same as a rebuild either way.
class MonitorCountGrids {
public:
    explicit MonitorCountGrids(const std::array<QTableWidget*, 2>& grids);
    ~MonitorCountGrids();
    MonitorCountGrids(const MonitorCountGrids&) = delete;
    MonitorCountGrids& operator=(const MonitorCountGrids&) = delete;

    // Rebuilds both grids (RefreshMonitorViews) and takes note of the counts they show.
    void refresh();
    // Counts in the results added to the session since the grids were last brought up to date.
    // Rebuilds instead whenever more than that may have changed: another program wrote to the
    // file, a result was taken out of it, the grids were changed from outside, or the counts
    // were never noted.
    void update();
    // A stored result was deleted from the file: the next update rebuilds.
    void resultRemoved();

private:
    std::array<QTableWidget*, 2> m_grids;
    std::unique_ptr<ShownCounts> m_counts; // none until a rebuild noted them
};

// Fills the players grid `flePlayers` from the player numbers of the tables shown; an empty
// list leaves the grid as it was.
void RefreshPlayerNamesView(QTableWidget* grid);

} // namespace tally
