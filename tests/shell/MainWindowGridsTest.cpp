// The main window's grids: the players grid's entries reach the session provisioning and the app
// publication, and the results matrix's double click opens the result of the cell in its four
// orientations.

#include "ShellFakes.h"
#include "ShellFixture.h"

#include "common/MonitorGrids.h"
#include "common/SectionAppFlags.h"
#include "common/Settings.h"
#include "link/LinkState.h"
#include "platform/SettingsStore.h"
#include "session/LiveSessionState.h"
#include "session/provisioning/PlayerEntry.h"
#include "shell/MatrixActions.h"

#include <QTableWidget>
#include <gmock/gmock.h>

using namespace tally;
using namespace tmtest;

namespace {

class EverySectionInTheApp final : public SectionAppFlags {
public:
    bool showInApp(int) const override { return true; }
};

class PlayerGrid : public ShellTest {};

// The main window's player entry, on its players grid, hands its follow-ups to the session
// provisioning (quietly) and to the app publication (as a manual entry).
TEST_F(PlayerGrid, AnEntryIsSentToTheTerminalsAndItsTableToTheApp) {
    openSession(SessionBuilder().mitchell(2).playerNumbers().client(computer()));
    ShellFakes fakes{window.services()};
    EverySectionInTheApp inApp;
    const SectionAppFlags::ScopedInstall inAppInstalled(inApp);
    SettingsStore::save(kSettingsApp, "App", "AppPublication", "yes");
    StationLink.PacketMode = 1;
    StationLink.ServerFound = true;
    c.flePlayers->setRowCount(2);
    c.flePlayers->setColumnCount(5);
    c.flePlayers->setItem(1, 1, new QTableWidgetItem("A1-E"));
    SetGridLineKey(c.flePlayers, 1, 1, {1, 1});
    c.flePlayers->setCurrentCell(1, PlayerEntry::kNumberColumn);
    prompts().answerInput(QString("77"));
    window.playerEntry().flePlayers_DblClick();
    const QString guid = RunningSession.SectionTable[1].GUID;
    EXPECT_EQ(fakes.calls, (QStringList{"sendUpdatedPlayerNames(1)",
                                        "uploadPlayers(manual entry: " + guid + ",1,1)"}));
}

TEST(MatrixDoubleClick, OpensTheResultOfTheCellInEveryOrientation) {
    RecordedViews views;
    views.cellIds[{2, 1}] = 11; // orientation 0: (column, row)
    views.cellIds[{1, 2}] = 12; // orientation 1: (row, column)
    views.sectionCellIds[{1, 3, 5}] = 13;
    QTableWidget grid(3, 3);
    const auto put = [&grid](int row, int column, const QString& text) {
        grid.setItem(row, column, new QTableWidgetItem(text));
    };
    const struct Case {
        int orientation;
        int row;
        int column;
        QString rowHeader;    // column 0 of the row
        QString columnHeader; // row 0 of the column
        GridLineKey pair;     // kept with the pair's header (orientations 2 and 3)
        int32_t id;
    } cases[] = {
        {0, 1, 2, "", "", {}, 11},
        {1, 1, 2, "", "", {}, 12},
        {2, 1, 2, "Pair A3", "Board 5", {1, 3}, 13},
        {3, 1, 2, "Board 5", "Table A3", {1, 3}, 13},
        {2, 1, 2, "Pair A3", "Board 5", {2, 3}, 0},  // lettered alike, another section's pair
        {2, 1, 2, "Pair A3", "Board 5", {}, 0},      // a header that names no pair
        {3, 1, 2, "Board 6", "Table A3", {1, 3}, 0}, // an empty cell
        {0, 0, 2, "", "", {}, 0},                    // a header cell
        {2, 2, 0, "Pair A3", "", {1, 3}, 0},
    };
    for (const Case& test : cases) {
        put(test.row, 0, test.rowHeader);
        put(0, test.column, test.columnHeader);
        if (test.orientation == 2)
            SetGridLineKey(&grid, test.row, 0, test.pair);
        if (test.orientation == 3)
            SetGridLineKey(&grid, 0, test.column, test.pair);
        EXPECT_EQ(
            MatrixActions::ResultIdOfCell(views, grid, test.orientation, test.row, test.column),
            test.id)
            << test.orientation << " " << test.rowHeader.toStdString() << "/"
            << test.columnHeader.toStdString();
    }

    RecordedCorrection correction;
    ShellServices services;
    const ScopedService viewsSet(services.views, views);
    const ScopedService correctionSet(services.scoreCorrection, correction);
    MatrixActions actions(&grid, nullptr, services);
    SettingsStore::save(kSettingsApp, "Settings", "ResultMatrix", "1");
    grid.setCurrentCell(1, 2);
    actions.fleMatrix_DblClick();
    grid.setCurrentCell(2, 2);
    actions.fleMatrix_DblClick();
    EXPECT_THAT(correction.ids, testing::ElementsAre(12));
}

} // namespace
