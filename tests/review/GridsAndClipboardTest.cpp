#include "review/ReviewFixture.h"
#include "review/ScoreClipboard.h"
#include "review/SessionGrids.h"

#include "common/ValueCrypto.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTableWidget>

using namespace tally;
using tmtest::SessionBuilder;

namespace {

class PlayersGrid : public tmtest::ReviewFixture {};

TEST_F(PlayersGrid, BothModesAndAnEncipheredName) {
    SessionBuilder builder;
    builder.mitchell(3, 2).servedBy(1).playerName(1, "S", "Bob").playerName(1, "N", "x zvzcm:y");
    builder.mitchell(3, 2).playerName(2, "E", "Cy");
    open(builder);
    Session.ThisClientID = 1;
    execute(R"(UPDATE "PlayerNumbers" SET "Name"=? WHERE "Name"='Cy')", {EncryptText("Cy")});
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

class ScoreClipboard : public tmtest::ReviewFixture {
protected:
    void addRow(const QStringList& texts, bool selected) {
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
    addRow({"9", "B"}, true);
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

    list.clearSelection();
    tmtest::prompts().answerMessage(PromptResult::Ok);
    CopySelectedScoresToClipboard(&list);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith("ID,Section"));
    EXPECT_EQ(tmtest::prompts().messages().back().text, "0 scores copied to clipboard.");

    for (int c = 0; c < 21; ++c)
        list.setColumnHidden(c, true);
    SelectAllListItems(&list);
    EXPECT_EQ(SelectedScoresText(&list), ""); // nothing to copy without a visible column
}

} // namespace
