/*
 * Checks the players grid, the two count grids and the copying of selected scores. The count grid
 * tests store results by SQL, call update on the kept grids and compare them with grids built anew
 * from the same session, so no expected counts are written down. ThisClientID and the Programmode
 * setting decide what the players grid shows: mode 0 takes both sections, mode 1 the one served by
 * this client.
 */
#include "review/ReviewFixture.h"
#include "review/ScoreClipboard.h"
#include "review/SessionGrids.h"

#include "common/ValueCrypto.h"
#include "database/SavedQueries.h"
#include "session/RoundBoards.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTableWidget>
#include <functional>

using namespace tally;
using tmtest::SessionBuilder;

namespace {

class PlayersGrid : public tmtest::ReviewFixture {};

TEST_F(PlayersGrid, BothModesAndAnEncipheredName) {
    SessionBuilder builder;
    builder.mitchell(3, 2).servedBy(1).playerName(1, "S", "Bob").playerName(1, "N", "x zvzcm:y");
    builder.mitchell(3, 2).playerName(2, "E", "Cy");
    open(builder);
    OpenSession.ThisClientID = 1;
    // The update finds the name while it is still plain text and stores it enciphered; the grid
    // must show it readable again, as Cy.
    execute(R"(UPDATE "PlayerNumbers" SET "Name"=? WHERE "Name"='Cy')", {EncryptText("Cy")});
    // The checks read column 3 and up to three rows below row 0, so starting at 3 by 3 shows that
    // the refresh itself sets the size. Mode 1 comes second with one row fewer, so a row left over
    // from mode 0 would be noticed.
    QTableWidget grid(3, 3);
    for (int mode : {0, 1}) {
        setting("Programmode", QString::number(mode));
        RefreshPlayerNamesView(&grid);
        QStringList labels, names;
        for (int row = 1; row < grid.rowCount(); ++row) {
            labels << grid.item(row, 1)->text();
            names << grid.item(row, 3)->text();
        }
        if (mode == 0) {
            EXPECT_EQ(labels, QStringList({"A1-N", "A1-S", "B2-E"}));
            EXPECT_EQ(names, QStringList({"x zvzcm:y", "Bob", "Cy"}));
        } else {
            EXPECT_EQ(labels, QStringList({"A1-N", "A1-S"}));
        }
        EXPECT_EQ(grid.item(1, 1)->background().color(), QColor(170, 192, 225));
    }
    // An empty list leaves the grid as it was.
    execute(R"(DELETE FROM "PlayerNumbers")");
    RefreshPlayerNamesView(&grid);
    EXPECT_EQ(grid.item(1, 1)->text(), "A1-N");
}

// The count grids brought up to date result by result show what a rebuild shows.
class CountGrids : public tmtest::ReviewFixture {
protected:
    void SetUp() override {
        SessionBuilder builder;
        builder.mitchell(3, 2).servedBy(1);
        builder.mitchell(4, 2).servedBy(2);
        open(builder);
        CreateResultCountQueries();
        LoadRoundBoards();
        OpenSession.ThisClientID = 1;
    }
    static void store(int section, int table, int round, int board, bool erased = false) {
        // An erasure is stored as a further row with -1 in Erased; the earlier row of the board
        // stays as it is.
        execute(R"(INSERT INTO "ReceivedData" ("Section", "Table", "Round", "Board", "Erased")
                   VALUES (?, ?, ?, ?, ?))",
                {section, table, round, board, erased ? -1 : 0});
    }
    // Everything a grid shows: size, row heights, column widths, and each cell's text, colour
    // and alignment.
    static QStringList shown(const QTableWidget& grid) {
        QStringList lines{QString("%1x%2").arg(grid.rowCount()).arg(grid.columnCount())};
        for (int row = 0; row < grid.rowCount(); ++row)
            lines << QString("height %1").arg(grid.rowHeight(row));
        for (int column = 0; column < grid.columnCount(); ++column)
            lines << QString("width %1").arg(grid.columnWidth(column));
        for (int row = 0; row < grid.rowCount(); ++row)
            for (int column = 0; column < grid.columnCount(); ++column) {
                // A missing item gives none and an item without a background gives a dash, so
                // neither passes for an empty text or a white cell. A centred 5 without a colour
                // at row 1, column 2 gives 1,2 '5' - 132.
                const QTableWidgetItem* item = grid.item(row, column);
                const QVariant background = item ? item->data(Qt::BackgroundRole) : QVariant();
                lines << (item ? QString("%1,%2 '%3' %4 %5")
                                     .arg(row)
                                     .arg(column)
                                     .arg(item->text())
                                     .arg(background.isValid()
                                              ? background.value<QBrush>().color().name()
                                              : "-")
                                     .arg(item->textAlignment())
                               : QString("%1,%2 none").arg(row).arg(column));
            }
        return lines;
    }
    // The kept grids equal freshly rebuilt ones.
    void expectRebuilt(const char* step) {
        QTableWidget rounds, boards;
        RefreshMonitorViews({&rounds, &boards});
        EXPECT_EQ(shown(kept[0]), shown(rounds)) << step;
        EXPECT_EQ(shown(kept[1]), shown(boards)) << step;
    }

    QTableWidget kept[2];
    // This keeps pointers to the two widgets, so they are declared before it and outlive it.
    MonitorCountGrids grids{{&kept[0], &kept[1]}};
};

TEST_F(CountGrids, ResultByResultInBothModes) {
    for (const int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        setting("Programmode", QString::number(mode));
        // Both modes start without results, since the steps below build on one another.
        execute(R"(DELETE FROM "ReceivedData")");
        store(1, 1, 1, 1);
        grids.refresh();
        expectRebuilt("first");
        // The item's address shows whether the grid was updated in place: a rebuild would put new
        // items in the cells even where the texts are the same.
        const QTableWidgetItem* firstRow = kept[0].item(1, 2);
        const struct {
            const char* step;
            std::function<void()> change;
        } steps[] = {
            {"the round's second board: complete", [] { store(1, 1, 1, 2); }},
            {"a new table and round", [] { store(1, 3, 2, 3); }},
            {"a table between the others, a round before", [] { store(1, 2, 1, 5); }},
            {"the same board again", [] { store(1, 2, 1, 5); }},
            {"an erasure, and a board beyond the round's",
             [] {
                 // Three rows arrive before one update, so it must count in several results at
                 // once, an erasure among them.
                 store(1, 1, 1, 2, true);
                 store(1, 1, 1, 6);
                 store(1, 1, 1, 4);
             }},
            {"the other computer's table in a round of its own", [] { store(2, 4, 3, 8); }},
            {"a table's only result erased", [] { store(1, 3, 2, 3, true); }},
            {"a round's only result erased", [] { store(2, 4, 3, 8, true); }},
            {"erased and stored again", [] { store(1, 3, 2, 3); }},
        };
        for (const auto& step : steps) {
            step.change();
            grids.update();
            expectRebuilt(step.step);
        }
        // Counted in, not rebuilt: the first table's row kept its cells.
        EXPECT_EQ(kept[0].item(1, 2), firstRow);
    }
}

TEST_F(CountGrids, RebuiltWhenMoreThanNewResultsChanged) {
    store(1, 1, 1, 1);
    store(1, 2, 1, 3);
    grids.refresh();
    // Another program moves a result to another round: only a rebuild shows it.
    {
        // The change comes over a second connection and adds no row, so a search for new results
        // cannot find it.
        db::Database other = db::Database::open(OpenSession.SessionDatabase.name());
        other.execute(R"(UPDATE "ReceivedData" SET "Round"=2 WHERE "Table"=2)");
    }
    grids.update();
    expectRebuilt("another program");
    // A result counted in, then deleted while another is stored.
    for (const bool told : {true, false}) {
        const int board = told ? 5 : 6;
        store(1, 2, 2, board);
        grids.update();
        // The row deleted is the one just counted in, and another is stored before the next
        // update, so the number of rows ends up unchanged. In the first pass resultRemoved reports
        // the deletion; in the second the update has to notice it by itself.
        execute(R"(DELETE FROM "ReceivedData" WHERE "ID"=(SELECT max("ID") FROM "ReceivedData"))");
        if (told)
            grids.resultRemoved();
        store(1, 3, 3, board);
        grids.update();
        expectRebuilt(told ? "deleted, told" : "deleted");
    }
    // The grids cleared from outside.
    kept[0].clear();
    kept[0].setRowCount(0);
    grids.update();
    expectRebuilt("cleared");
}

class ScoreClipboard : public tmtest::ReviewFixture {
protected:
    void addRow(const QStringList& texts, bool selected) {
        // The item joins the list in its constructor, because setSelected has no effect on an item
        // outside a tree.
        auto* item = new QTreeWidgetItem(&list, texts);
        item->setSelected(selected);
    }
};

TEST_F(ScoreClipboard, VisibleColumnsOfSelectedRowsInListOrder) {
    for (int c = 17; c < 21; ++c)
        list.setColumnHidden(c, true);
    addRow({"7", "A", "1", "2", "3", "1", "2", "1", "N", "4 S", "=", "", "a,b", "01/02/2026",
            "10:00:00", "no", "no"},
           true);
    addRow({"8"}, false);
    // Texts are given for two columns; the other 15 visible ones must still yield empty fields, so
    // that the columns stay aligned.
    addRow({"9", "B"}, true);
    // The old text makes sure that what is read back was put there by the copy. The answer is
    // queued beforehand because the copy shows a message.
    QGuiApplication::clipboard()->setText("before");
    tmtest::prompts().answerMessage(PromptResult::Ok);
    CopySelectedScoresToClipboard(&list);
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              "ID,Section,Table,Round,Board,Pair NS,Pair EW,Declarer,NS/EW,Contract,Result,Lead,"
              "Remarks,Date log,Time log,Processed,Erased\n"
              "7,A,1,2,3,1,2,1,N,4 S,=,,a,b,01/02/2026,10:00:00,no,no\n"
              "9,B,,,,,,,,,,,,,,,\n");
    EXPECT_EQ(tmtest::prompts().messages().back().text, "2 scores copied to clipboard.");

    list.setColumnHidden(1, true); // a hidden column leaves both the header and the rows
    EXPECT_TRUE(SelectedScoresText(&list).startsWith("ID,Table,"));
    EXPECT_TRUE(SelectedScoresText(&list).endsWith("\n9,,,,,,,,,,,,,,,\n"));

    // Without a selection the heading line is still copied, and the message counts 0.
    list.clearSelection();
    tmtest::prompts().answerMessage(PromptResult::Ok);
    CopySelectedScoresToClipboard(&list);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith("ID,Section"));
    EXPECT_EQ(tmtest::prompts().messages().back().text, "0 scores copied to clipboard.");

    for (int c = 0; c < 21; ++c)
        list.setColumnHidden(c, true);
    // The rows are selected so that the empty text comes from the hidden columns and not from a
    // missing selection.
    SelectAllListItems(&list);
    EXPECT_EQ(SelectedScoresText(&list), ""); // nothing to copy without a visible column
}

} // namespace
