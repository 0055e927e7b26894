#pragma once

// The administration's windows against the simulated base station, in-process, over a session
// database that the scoring program wrote, with the main window's views as recording fakes.

#include "session/provisioning/LoadingFixture.h"

#include "link/WireEncodings.h"
#include "session/IntakeViews.h"
#include "session/ReadPassServices.h"
#include "session/ReceivedResults.h"

#include <map>
#include <vector>

namespace tmtest {

// The received-results list and the matrix, as the rows added to them.
class RecordedResultViews final : public tally::ReceivedResultViews {
public:
    std::vector<int32_t> listRows;
    void addListRow(int32_t id, const tally::ReceivedResult&) override { listRows.push_back(id); }
    void removeListRow(int32_t) override {}
    QStringList selectedListRows() const override { return {}; }
    void showInMatrix(int32_t, const tally::ReceivedResult&) override {}
    void clearMatrixCell(tally::SectionId, int16_t, int16_t, int16_t) override {}
};

class RecordedPassViews final : public tally::ReadPassViews {
public:
    int gridRefreshes = 0;
    int resultRefreshes = 0;
    void formatMonitorGrids() override { ++gridRefreshes; }
    void refreshPlayerNamesView() override {}
    void checkSuspiciousContracts(int16_t) override {}
    void refreshResultDisplays() override { ++resultRefreshes; }
};

// The main window's tables list: the keys it holds ("section ID-table") and the log states
// shown.
class RecordedTablesLists final : public tally::TablesListViews {
public:
    QStringList mainKeys;
    std::map<int, int16_t> shownStates; // by item
    int mainListItem(const tally::TableKey<tally::SectionId>& key) const override {
        return int(mainKeys.indexOf(QString::number(key.section.value) + '-' +
                                    QString::number(key.table))) +
               1;
    }
    int tablesWindowItem(const tally::TableKey<tally::SectionCode>&) const override { return 0; }
    void showMainListLogState(int item, int16_t state) override { shownStates[item] = state; }
    void showTablesWindowLogState(int, int16_t) override {}
};

class Admin : public Loading {
protected:
    // One board's score in the station's result store of a round of the table.
    struct Board {
        int board = 0;
        tally::ScoreTexts score;
        int declarer = 0;
    };
    // A round of a table in the station, with the scores of the boards given; the other boards
    // of `boards` have none.
    void holdRound(int code, int table, int round, int ns, int ew, tally::Bytes boards,
                   const std::vector<Board>& scores = {}) {
        tally::sim::BaseStation::Round& held = station().tables()[{code, table}].rounds[round];
        held.pairs = {ns, ew};
        held.boards = std::move(boards);
        for (const Board& board : scores)
            held.scores[board.board] =
                tally::EncodeScore(board.score, board.declarer, ns, station().serverType());
    }
    void holdTable(int code, int table, uint8_t status = 0) {
        station().tables()[{code, table}].status = status;
    }

    RecordedResultViews resultViews;
    RecordedPassViews passViews;
    RecordedTablesLists tablesLists;

private:
    const tally::ReceivedResultViews::ScopedInstall m_results{resultViews};
    const tally::ReadPassViews::ScopedInstall m_pass{passViews};
    const tally::TablesListViews::ScopedInstall m_lists{tablesLists};
};

} // namespace tmtest
