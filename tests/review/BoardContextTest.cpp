/*
 * Checks the controls that show a board's cards, double-dummy contracts, high-card points and
 * other results. The first tests create the controls without a session, call init or
 * initSideOfTable, and read the labels back by object name. The later ones store results and hand
 * rows in a session and let the fill functions read them. Card letters, seat letters and headings
 * follow a language held for the whole program, so a test that depends on it calls SetLanguage
 * first.
 */
#include "review/BoardContext.h"
#include "review/DealDisplayControls.h"
#include "review/ReviewFixture.h"
#include "review/frmChangeScore.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QTreeWidget>

using namespace tally;
using tmtest::BuiltResult;
using tmtest::SessionBuilder;

namespace {

// Both names must exist, because the found pointers are used at once. A null child searches the
// control itself; labels such as lblSpadeCards occur once per seat and need the seat's name.
QString labelText(const QWidget& control, const char* child, const char* label) {
    const QWidget* holder = child ? control.findChild<QWidget*>(child) : &control;
    return holder->findChild<QLabel*>(label)->text();
}

TEST(DealDisplayControls, CardLettersFollowTheLanguage) {
    const struct {
        int language;
        const char *holding, *shown;
    } cases[] = {{English, "AKT92", "AK1092"},
                 {English, "T", "10"},
                 {Dutch, "AKQJ", "AHVB"},
                 {Danish, "AKQJ", "EKDB"}};
    for (const auto& c : cases) {
        SetLanguage(c.language);
        EXPECT_EQ(LocalizeCardLetters(c.holding), c.shown) << c.holding << " " << c.language;
    }
}

TEST(DealDisplayControls, DiagramTakesHandsByExactSeatName) {
    Table deal;
    EXPECT_EQ(labelText(deal, nullptr, "lblN"), "N");
    // Neither name equals a seat's object name: one differs in case, the other is the letter
    // shown. Such a call must change nothing, so North's spades stay empty.
    deal.initSideOfTable("north", "A", "K", "Q", "J");
    deal.initSideOfTable("N", "A", "K", "Q", "J");
    EXPECT_EQ(labelText(deal, "North", "lblSpadeCards"), "");
    // The holdings come in the order spades, hearts, diamonds, clubs. A void passed as an empty
    // text shows a dash, which keeps it apart from a seat not filled yet, whose labels are empty.
    deal.initSideOfTable("East", "AKT", "", "Q2", "J");
    EXPECT_EQ(labelText(deal, "East", "lblSpadeCards"), "AK10");
    EXPECT_EQ(labelText(deal, "East", "lblHeartCards"), "-");
    EXPECT_EQ(labelText(deal, "East", "lblDiamondCards"), "Q2");
    EXPECT_EQ(labelText(deal, "North", "lblSpadeCards"), "");
    // Hearts and diamonds are red.
    const QColor red(255, 0, 0);
    const QWidget* east = deal.findChild<QWidget*>("East");
    EXPECT_EQ(east->findChild<QLabel*>("lblHearts")->palette().color(QPalette::WindowText), red);
    EXPECT_NE(east->findChild<QLabel*>("lblSpades")->palette().color(QPalette::WindowText), red);
}

TEST(DealDisplayControls, DoubleDummyRowsAndRightAlignedValues) {
    SetLanguage(Dutch);
    DDSUserControl table;
    EXPECT_EQ(labelText(table, nullptr, "lblHeaderNoTrump"), "SA");
    // Rows from the top: North, South, East, West, with the language's seat letters.
    QList<QWidget*> rows;
    for (const char* seat : {"North", "East", "South", "West"})
        rows << table.findChild<QWidget*>(seat);
    // The names above run clockwise, so the order on screen comes from this sort. It compares
    // positions within the parent, so the rows must share one.
    std::sort(rows.begin(), rows.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    QStringList order, letters;
    for (QWidget* row : rows) {
        order << row->objectName();
        letters << row->findChild<QLabel*>("lblSide")->text();
    }
    EXPECT_EQ(order, QStringList({"North", "South", "East", "West"}));
    EXPECT_EQ(letters, QStringList({"N", "Z", "O", "W"}));
    // Before init a value is two blanks, the same two-character width that later pads 4 with a
    // blank and leaves 10 as it is.
    EXPECT_EQ(labelText(table, "West", "lblClubs"), "  ");

    table.init("North", "4", "-", "", "7", "10");
    table.init("north", "1", "1", "1", "1", "1");
    EXPECT_EQ(labelText(table, "North", "lblSpades"), " 4");
    EXPECT_EQ(labelText(table, "North", "lblHearts"), " -");
    EXPECT_EQ(labelText(table, "North", "lblDiamonds"), "  ");
    EXPECT_EQ(labelText(table, "North", "lblClubs"), " 7");
    EXPECT_EQ(labelText(table, "North", "lblNoTrump"), "10");
}

// Whether a label shows a text whole in its font and lies inside its control.
::testing::AssertionResult showsWhole(const QLabel* label, const QString& text) {
    const int needed = QFontMetrics(label->font()).horizontalAdvance(text);
    if (label->width() < needed)
        return ::testing::AssertionFailure()
               << label->objectName().toStdString() << " is " << label->width() << " wide, \""
               << text.toStdString() << "\" needs " << needed;
    // QRect::right() is the left edge plus the width minus one: a label at 0 that is 50 wide has
    // its right edge at 49 and just fits a control 50 wide.
    if (label->geometry().right() >= label->parentWidget()->width())
        return ::testing::AssertionFailure()
               << label->objectName().toStdString() << " runs past its control";
    return ::testing::AssertionSuccess();
}

// Measures designed in twips for another font: the widest values still show whole.
TEST(DealDisplayControls, TheWidestValuesShowWholeInTheFontInUse) {
    HCPUserControl points;
    // 37 is the most one hand can hold: four aces, four kings, four queens and a jack give 16 + 12
    // + 8 + 1. The numbers need not come from one deal, as their widths are what is tested.
    points.init("37", "10", "20", "18");
    for (const char* seat : {"lblHCPNorth", "lblHCPEast", "lblHCPSouth", "lblHCPWest"}) {
        const QLabel* label = points.findChild<QLabel*>(seat);
        EXPECT_TRUE(showsWhole(label, label->text()));
    }
    for (const int language : {English, Dutch}) {
        SetLanguage(language);
        DDSUserControl table;
        for (const char* seat : {"North", "East", "South", "West"})
            EXPECT_TRUE(showsWhole(table.findChild<QWidget*>(seat)->findChild<QLabel*>("lblSide"),
                                   labelText(table, seat, "lblSide")));
        Table deal;
        for (const char* compass : {"lblN", "lblE", "lblS", "lblW"})
            EXPECT_TRUE(
                showsWhole(deal.findChild<QLabel*>(compass), labelText(deal, nullptr, compass)));
    }
}

// The correction dialog's list of the board's results: every column as wide as its widest
// value in bold (a marked row), and all of them inside the list beside a scroll bar, so that the
// last column, the score, is seen whole.
TEST(DealDisplayControls, TheBoardsResultsShowTheirWidestValuesInside) {
    frmChangeScore dialog;
    const QTreeWidget* list = dialog.findChild<QTreeWidget*>("lvlBoardResults");
    QFont bold = list->font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    // One text per column, in column order. -7600 belongs to 7 NT redoubled and vulnerable,
    // thirteen down: 400 for the first trick and 600 for each of the other twelve, 400 + 7200.
    const QStringList widest = {"WW", "888-888", "888-EW", "7 NT xx -13", "-7600"};
    int total = 0;
    for (int column = 0; column < 5; ++column) {
        EXPECT_GT(list->columnWidth(column), metrics.horizontalAdvance(widest[column]) + 4)
            << column;
        EXPECT_GT(list->columnWidth(column),
                  QFontMetrics(list->header()->font())
                      .horizontalAdvance(list->headerItem()->text(column)))
            << column;
        total += list->columnWidth(column);
    }
    // The frame takes its width on both sides, and a vertical scroll bar takes its own once the
    // results overflow, so the columns must fit in what is left after both.
    EXPECT_LE(total, list->width() - 2 * list->frameWidth() -
                         list->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
}

TEST(DealDisplayControls, PointsShowOnlyAfterInit) {
    HCPUserControl points;
    EXPECT_EQ(labelText(points, nullptr, "lblHCPNorth"), "");
    points.init("12", "8", "10", "9");
    EXPECT_EQ(labelText(points, nullptr, "lblHCPNorth"), "12");
    EXPECT_EQ(labelText(points, nullptr, "lblHCPEast"), "8");
    EXPECT_EQ(labelText(points, nullptr, "lblHCPSouth"), "10");
    EXPECT_EQ(labelText(points, nullptr, "lblHCPWest"), "9");
}

class BoardContextTest : public tmtest::ReviewFixture {
protected:
    // Sections A and B in group 0, section C in group 1; board 2 (North-South vulnerable)
    // played around the group.
    void openGroup() {
        // The three sections have the IDs 1 to 3, and group(1) applies to the last. A result lists
        // section, table, round, board, the North-South and East-West pairs, direction, contract,
        // result and remark. The updates below count on the results having IDs 1 to 8 in the order
        // given here.
        open(SessionBuilder()
                 .mitchell(3, 2)
                 .mitchell(3, 2)
                 .mitchell(3, 2)
                 .group(1)
                 .result({1, 1, 1, 2, 1, 2, "E", "4 S", "="})
                 .result({1, 2, 1, 2, 2, 3, "N", "3 NT", "="})
                 .result({1, 2, 1, 2, 2, 3, "N", "3 NT", "+1"}) // replaces the entry above
                 .result({1, 3, 1, 2, 3, 1, "", "", "", "Result erased"})
                 .result({2, 1, 1, 2, 1, 2, "NS", "PASS", ""})
                 .result({2, 2, 1, 2, 2, 3, "", "", "", "Not played"})
                 .result({1, 1, 1, 1, 1, 2, "N", "1 S", "="})   // another board
                 .result({3, 1, 1, 2, 1, 2, "N", "1 S", "="})); // another group
        // The double quotes name columns, so a row's declarer becomes the number of its own pair:
        // 2 for the contract by East, the North-South pair for the rest.
        execute(R"(UPDATE "ReceivedData" SET "Declarer"="PairEW" WHERE "ID"=1)");
        execute(R"(UPDATE "ReceivedData" SET "Declarer"="PairNS" WHERE "ID"<>1)");
        execute(R"(UPDATE "ReceivedData" SET "Erased"=-1 WHERE "ID"=4)");
        execute(R"(UPDATE "ReceivedData" SET "SuspiciousContract"=1 WHERE "ID"=5)");
        execute(R"(UPDATE "ReceivedData" SET "SuspiciousContract"=2 WHERE "ID"=6)");
    }
    QTreeWidget results;
};

TEST_F(BoardContextTest, ListsTheBoardAcrossTheGroup) {
    openGroup();
    results.setColumnCount(5);
    // The arguments are section, table and board. Table 3 of section B has no result for the
    // board, yet the list covers both sections of group 0 and leaves section C out.
    FillBoardResultsList(&results, 2, 3, 2); // opened from table B3
    QStringList rows;
    for (int i = 0; i < results.topLevelItemCount(); ++i) {
        QStringList cells;
        for (int c = 0; c < 5; ++c)
            cells << results.topLevelItem(i)->text(c);
        rows << cells.join('|');
    }
    // Scores are from North-South's side. East's 4 S is not vulnerable, 120 + 300 = 420, hence
    // -420; North's 3 NT is vulnerable, 100 + 500 = 600, and an overtrick adds 30. A passed board
    // scores 0, while the erased and the unplayed one have no score.
    EXPECT_EQ(rows, QStringList({"A|1-2|2-E|4 S =|-420", "A|2-3|2-N|3 NT =|+600",
                                 "A|2-3|2-N|3 NT +1|+630", "A|3-1|3-|Result erased|",
                                 "B|1-2|1-NS|PASS |0", "B|2-3|2-|Not played|"}));
    const auto colour = [&](int row, int column) {
        return results.topLevelItem(row)->foreground(column).color();
    };
    EXPECT_EQ(colour(4, 0), QColor(255, 0, 0));
    EXPECT_EQ(colour(4, 4), QColor(255, 0, 0));
    EXPECT_TRUE(results.topLevelItem(4)->font(3).bold());
    EXPECT_EQ(colour(5, 2), QColor(0, 128, 0));
    EXPECT_FALSE(results.topLevelItem(0)->font(0).bold());
}

TEST_F(BoardContextTest, DealAndEvaluationOrEmptyControls) {
    openGroup();
    // Each hand holds a whole suit, from North's spades round to West's clubs, so one row tests
    // thirteen-card holdings, voids and the change of T to 10. Ace, king, queen and jack make the
    // 10 points stored for each hand below.
    execute(R"(INSERT INTO "HandRecord" ("Section", "Board", "NorthSpades", "NorthHearts",
               "NorthDiamonds", "NorthClubs", "EastSpades", "EastHearts", "EastDiamonds",
               "EastClubs", "SouthSpades", "SouthHearts", "SouthDiamonds", "SouthClubs",
               "WestSpades", "WestHearts", "WestDiamonds", "WestClubs")
               VALUES (1, 2, 'AKQJT98765432', '', '', '', '', 'AKQJT98765432', '', '', '', '',
               'AKQJT98765432', '', '', '', '', 'AKQJT98765432'))");
    execute(R"(INSERT INTO "HandEvaluation" ("Section", "Board", "NorthSpades", "NorthHearts",
               "NorthDiamonds", "NorthClubs", "NorthNotrump", "NorthHcp", "EastHcp", "SouthHcp",
               "WestHcp") VALUES (1, 2, 10, 6, 13, 0, 7, 10, 10, 10, 10))");
    Table deal;
    DDSUserControl doubleDummy;
    HCPUserControl points;
    ShowHandRecord(deal, 1, 2);
    ShowHandEvaluation(doubleDummy, points, 1, 2);
    EXPECT_EQ(labelText(deal, "North", "lblSpadeCards"), "AKQJ1098765432");
    EXPECT_EQ(labelText(deal, "North", "lblHeartCards"), "-");
    EXPECT_EQ(labelText(deal, "West", "lblClubCards"), "AKQJ1098765432");
    // The stored numbers are tricks, the shown ones contract levels, six fewer: 10 tricks give 4,
    // 13 give 7 and 7 give 1. Six tricks make no contract, hence the dash.
    EXPECT_EQ(labelText(doubleDummy, "North", "lblSpades"), " 4");
    EXPECT_EQ(labelText(doubleDummy, "North", "lblHearts"), " -");
    EXPECT_EQ(labelText(doubleDummy, "North", "lblDiamonds"), " 7");
    EXPECT_EQ(labelText(doubleDummy, "North", "lblNoTrump"), " 1");
    EXPECT_EQ(labelText(points, nullptr, "lblHCPWest"), "10");

    // Board 1 has neither: everything stays as created.
    Table emptyDeal;
    // The controls are new because those above still hold board 2, whose values would hide whether
    // these calls wrote anything.
    DDSUserControl emptyTable;
    HCPUserControl emptyPoints;
    ShowHandRecord(emptyDeal, 1, 1);
    ShowHandEvaluation(emptyTable, emptyPoints, 1, 1);
    EXPECT_EQ(labelText(emptyDeal, "North", "lblSpadeCards"), "");
    EXPECT_EQ(labelText(emptyTable, "North", "lblSpades"), "  ");
    EXPECT_EQ(labelText(emptyPoints, nullptr, "lblHCPNorth"), "");
}

} // namespace
