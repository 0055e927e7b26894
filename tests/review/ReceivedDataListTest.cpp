/*
 * Checks the list of received results in the three ways it gets its rows: a full fill by
 * FillReceivedDataList, a refresh by UpdateReceivedDataList with a cache, and a single row added
 * by AddReceivedDataListItem. Filters, sort order and program mode are taken from the controls and
 * settings when the list is filled. Most refresh tests use the full fill as their measure: after a
 * change, the refreshed list must equal a second list filled from scratch. The cache is passed to
 * the full fill first and to the refreshes after it.
 */
#include "review/ReceivedDataList.h"
#include "review/ReviewFixture.h"

#include "common/ResultColumns.h"
#include "common/Settings.h"
#include "common/TextFit.h"
#include "platform/Error.h"
#include "platform/SettingsStore.h"
#include "session/LiveSessionState.h"
#include "session/ReceivedResults.h"
#include "session/SectionTable.h"

#include <QFontMetrics>
#include <functional>

using namespace tally;
using tmtest::BuiltResult;
using tmtest::SessionBuilder;

namespace {

class ReceivedDataList : public tmtest::ReviewFixture {
protected:
    // Sections Z (ID 26) and AA (ID 27), two tables each; section Z's tables served by client 1.
    // IDs 1..5: Z1 board 2, AA1 board 4, Z2 board 3, AA2 board 5, Z1 board 6.
    void openTwoSections() {
        SessionBuilder builder;
        builder.mitchell(3, 2).letter("Z").servedBy(1).mitchell(3, 2).letter("AA");
        const int rows[][3] = {{1, 1, 2}, {2, 1, 4}, {1, 2, 3}, {2, 2, 5}, {1, 1, 6}};
        for (const auto& r : rows)
            builder.result(BuiltResult{r[0], r[1], 1, r[2], r[1], r[1], "N", "4 S", "=", ""});
        session(builder);
        moveSection(tally::OpenSession.SessionDatabase, 2, 27);
        moveSection(tally::OpenSession.SessionDatabase, 1, 26);
        execute(R"(UPDATE "ReceivedData" SET "Section"=27 WHERE "Section"=2)");
        execute(R"(UPDATE "ReceivedData" SET "Section"=26 WHERE "Section"=1)");
        // The times run against the IDs: on the same day ID 1 gets 0.49 and ID 5 gets 0.45. A sort
        // by time therefore gives 5 down to 1 and cannot be mistaken for the ID order.
        execute(R"(UPDATE "ReceivedData" SET "DateLog"=46000, "TimeLog"=0.5 - "ID" / 100.0)");
        // The section table is read after the sections have their new IDs; loaded earlier, it
        // would still hold 1 and 2.
        LoadSectionTable();
        OpenSession.ThisClientID = 1;
    }

public:
    // Public because the lambdas in the test reach it through a reference to this class, which a
    // derived test class may not do with a protected member. Field 0 stands for no filter.
    // Comparison 0 tests for equality and 4 for a range from v1 to v2, both ends included.
    void filterRow(int k, int field, int op, const QString& v1, const QString& v2 = {}) {
        controls.cboFilter[k]->setCurrentIndex(field);
        controls.cboCompare[k]->setCurrentIndex(op);
        controls.txtValue1[k]->setText(v1);
        controls.txtValue2[k]->setText(v2);
    }
    // The sort box counts one field further than the filter box, because 1 is the ID here: section
    // is 2 instead of 1, and board 5 instead of 4.
    void sortRow(int k, int field, bool descending) {
        controls.cboSort[k]->setCurrentIndex(field);
        controls.cboAscDesc[k]->setCurrentIndex(descending ? 1 : 0);
    }
};

TEST_F(ReceivedDataList, FilterAndSortRowsInBothProgramModes) {
    openTwoSections();
    struct Case {
        const char* name;
        std::function<void(ReceivedDataList&)> set;
        // The IDs expected, in list order. Mode 0 shows both sections, mode 1 the tables served by
        // client 1, which are those of section Z.
        QStringList mode0;
        QStringList mode1;
    };
    const std::vector<Case> cases = {
        {"no rows", [](auto&) {}, {"1", "2", "3", "4", "5"}, {"1", "3", "5"}},
        {"section AA", [](auto& t) { t.filterRow(0, 1, 0, "AA"); }, {"2", "4"}, {}},
        {"board 3 to 5", [](auto& t) { t.filterRow(0, 4, 4, "3", "5"); }, {"2", "3", "4"}, {"3"}},
        {"empty boxes",
         [](auto& t) {
             // A row with an empty value does not filter, and neither does a range without its
             // upper end, so the full list stays.
             t.filterRow(0, 4, 0, "");
             t.filterRow(1, 4, 4, "3", "");
         },
         {"1", "2", "3", "4", "5"},
         {"1", "3", "5"}},
        {"no number", [](auto& t) { t.filterRow(0, 2, 1, "x"); }, {}, {}},
        {"board desc",
         [](auto& t) { t.sortRow(0, 5, true); },
         {"5", "4", "2", "3", "1"},
         {"5", "3", "1"}},
        {"date/time then ID",
         [](auto& t) { t.sortRow(1, 10, false); },
         {"5", "4", "3", "2", "1"},
         {"5", "3", "1"}},
        {"section: AA after Z",
         [](auto& t) {
             // Sections sort by ID, 26 before 27; sorted by letter, AA would come before Z. The
             // second sort row then puts the results within a section in descending order of ID.
             t.sortRow(0, 2, false);
             t.sortRow(1, 1, true);
         },
         {"5", "3", "1", "4", "2"},
         {"5", "3", "1"}},
    };
    for (const Case& c : cases) {
        for (int mode : {0, 1}) {
            setting("Programmode", QString::number(mode));
            // The controls keep their state between cases, so the four rows are reset before the
            // case sets its own.
            for (int k = 0; k < 4; ++k) {
                filterRow(k, 0, 0, "");
                sortRow(k, 0, false);
            }
            c.set(*this);
            FillReceivedDataList(controls);
            EXPECT_EQ(column(0), mode == 0 ? c.mode0 : c.mode1) << c.name << " in mode " << mode;
        }
    }
    EXPECT_EQ(column(1), QStringList({"Z", "Z", "Z"}));
}

TEST_F(ReceivedDataList, MarksInEveryColumnAndTheFoundFrame) {
    open(SessionBuilder()
             .mitchell(3, 2)
             .result({1, 1, 1, 1, 1, 1, "N", "4 S", "="})
             .result({1, 2, 1, 3, 2, 2, "E", "3 NT", "-1"})
             .result({1, 3, 1, 5, 3, 3, "S", "PASS", ""}));
    // A big ID marked: the rebuild goes on past it.
    execute(R"(UPDATE "ReceivedData" SET "ID"=40000, "SuspiciousContract"=2 WHERE "ID"=1)");
    FillReceivedDataList(controls);
    // Mark 2 alone does not bring up the frame; mark 1, set next, does.
    EXPECT_FALSE(controls.fraLabelSuspiciousContract->isVisibleTo(&list));
    execute(R"(UPDATE "ReceivedData" SET "SuspiciousContract"=1 WHERE "ID"=3)");
    FillReceivedDataList(controls);
    // 40000 does not fit a signed 16-bit number, whose limit is 32767, and it must sort as a
    // number, after 2 and 3.
    ASSERT_EQ(column(0), QStringList({"2", "3", "40000"}));
    EXPECT_FALSE(controls.fraLabelSuspiciousContract->isHidden());
    const struct {
        int row;
        QColor colour;
        bool bold;
    } marks[] = {
        {0, QColor(0, 0, 0), false}, {1, QColor(255, 0, 0), true}, {2, QColor(0, 128, 0), true}};
    for (const auto& m : marks)
        for (int c = 0; c < 21; ++c) {
            const QTreeWidgetItem* item = list.topLevelItem(m.row);
            EXPECT_EQ(item->font(c).bold(), m.bold) << m.row << "/" << c;
            if (m.bold) {
                EXPECT_EQ(item->foreground(c).color(), m.colour) << m.row << "/" << c;
            }
        }
    // The box lets mark 1 through and leaves out mark 2, so 40000 goes from the list.
    controls.chkFilterSuspiciousContractsOnly->setChecked(true);
    FillReceivedDataList(controls);
    EXPECT_EQ(column(0), QStringList({"3"}));
}

TEST_F(ReceivedDataList, NullNumbersAndDatesShowEmptyCells) {
    open(SessionBuilder()
             .mitchell(3, 2)
             .result({1, 1, 1, 1, 1, 1, "N", "4 S", "="})
             .result({1, 2, 1, 3, 2, 2, "E", "3 NT", "-1"}));
    execute(
        R"(UPDATE "ReceivedData" SET "Round"=NULL, "DateLog"=NULL, "TimeLog"=NULL WHERE "ID"=1)");
    FillReceivedDataList(controls);
    ASSERT_EQ(column(0), QStringList({"1", "2"}));
    // Columns 3 and 13 are the round and the date. A null must neither show as 0 nor stop the rest
    // of the row, so the contract in column 9 is checked too.
    EXPECT_EQ(list.topLevelItem(0)->text(3), "");
    EXPECT_EQ(list.topLevelItem(0)->text(13), "");
    EXPECT_EQ(list.topLevelItem(0)->text(9), "4 S");
    EXPECT_EQ(list.topLevelItem(1)->text(12), "");
    EXPECT_EQ(list.topLevelItem(1)->text(15), "no");
}

} // namespace

namespace {

class IncrementalList : public tmtest::ReviewFixture {
protected:
    // The list as a full rebuild shows it now: per row and column, text, colour and weight.
    QStringList snapshot(QTreeWidget& target) {
        QStringList cells;
        for (int i = 0; i < target.topLevelItemCount(); ++i)
            for (int c = 0; c < 17; ++c) {
                const QTreeWidgetItem* item = target.topLevelItem(i);
                cells << item->text(c) + "|" + item->foreground(c).color().name() + "|" +
                             QString::number(item->font(c).bold());
            }
        return cells;
    }
    // This call is itself the refresh under test, so a test makes a change and then calls it once.
    // The copied controls point to the same filter and sort boxes and the same frame; just the
    // list is replaced, so both lists follow the same choices.
    void expectSameAsRebuild(const char* step) {
        UpdateReceivedDataList(controls, &cache);
        const QStringList updated = snapshot(list);
        QTreeWidget fresh;
        fresh.setColumnCount(21);
        tally::ResultListControls rebuilt = controls;
        rebuilt.list = &fresh;
        FillReceivedDataList(rebuilt);
        EXPECT_EQ(updated, snapshot(fresh)) << step;
    }
    tally::ReceivedDataListCache cache;
};

TEST_F(IncrementalList, AppliesOnlyTheDifferenceAndEqualsARebuild) {
    open(SessionBuilder()
             .mitchell(3, 2)
             .result({1, 1, 1, 1, 1, 1, "N", "4 S", "="})
             .result({1, 2, 1, 3, 2, 2, "E", "3 NT", "-1"})
             .result({1, 3, 1, 5, 3, 3, "S", "PASS", ""}));
    FillReceivedDataList(controls, &cache);
    list.topLevelItem(1)->setSelected(true);
    int inserted = 0, resets = 0;
    // The signals tell a refresh from a refill: one insertion and no reset mean that the rows
    // already shown stayed. The comparison list has its own model and is not counted.
    QObject::connect(list.model(), &QAbstractItemModel::rowsInserted, [&] { ++inserted; });
    QObject::connect(list.model(), &QAbstractItemModel::modelReset, [&] { ++resets; });

    ReceivedResult result;
    result.Section = SectionId{1};
    result.Table = 1;
    result.Round = 2;
    result.Board = 3;
    result.Contract = "2 H";
    result.Result = "+1";
    result.Direction = "N";
    // The new result gets the highest ID and lands at the end, so the selected row keeps index 1.
    StoreReceivedResult(result);
    expectSameAsRebuild("one new row");
    EXPECT_EQ(inserted, 1);
    EXPECT_EQ(resets, 0);
    EXPECT_TRUE(list.topLevelItem(1)->isSelected());

    execute(R"(UPDATE "ReceivedData" SET "SuspiciousContract"=1 WHERE "ID"=2)");
    expectSameAsRebuild("flag 1");
    EXPECT_FALSE(controls.fraLabelSuspiciousContract->isHidden());
    execute(R"(UPDATE "ReceivedData" SET "SuspiciousContract"=0 WHERE "ID"=2)");
    expectSameAsRebuild("flag back to 0");
    execute(R"(UPDATE "ReceivedData" SET "Contract"='3 NT', "Result"='=' WHERE "ID"=1)");
    expectSameAsRebuild("corrected in place");
    tally::db::Database other = tally::db::Database::open(OpenSession.SessionDatabase.name());
    other.execute(R"(DELETE FROM "ReceivedData" WHERE "ID"=3)");
    expectSameAsRebuild("deleted elsewhere");
    // Nothing stored changes here. Sorting by board downwards turns the boards 1, 3, 3 into 3, 3,
    // 1, so the refresh must move rows it already shows.
    controls.cboSort[0]->setCurrentIndex(5);
    controls.cboAscDesc[0]->setCurrentIndex(1);
    expectSameAsRebuild("moved by the sort");
}

// A refresh measures only the rows it adds or shows anew, not every row; a column following its
// values still grows for each of those.
TEST_F(IncrementalList, WidensAFollowingColumnForTheRowsItShowsAnew) {
    open(SessionBuilder()
             .mitchell(3, 2)
             .result({1, 1, 1, 1, 1, 1, "N", "4 S", "="})
             .result({1, 2, 1, 3, 2, 2, "E", "3 NT", "-1"}));
    FillReceivedDataList(controls, &cache);
    constexpr int kRemarks = 12;
    list.headerItem()->setText(kRemarks, {}); // only the values widen it
    struct Step {
        const char* name;
        std::function<void()> change;
        const char* id; // the row whose remark must show whole
    };
    const std::vector<Step> steps = {
        {"changed in place",
         [] { execute(R"(UPDATE "ReceivedData" SET "Remarks"='Adjusted' WHERE "ID"=1)"); }, "1"},
        {"added",
         [] {
             // Two results are stored already, so this one gets the ID 3 that the step looks for.
             ReceivedResult result;
             result.Section = SectionId{1};
             result.Table = 2;
             result.Round = 2;
             result.Board = 4;
             result.Remarks = "Withdrawn";
             StoreReceivedResult(result);
         },
         "3"},
        {"the list emptied behind its back", [this] { list.clear(); }, "3"},
    };
    for (const Step& step : steps) {
        step.change();
        // The column is narrowed anew in each step, so the width measured afterwards comes from
        // this refresh and not from an earlier one. In the last step the cache still describes
        // rows that are gone from the list.
        list.setColumnWidth(kRemarks, 1);
        FollowColumnContents(&list, kRemarks);
        UpdateReceivedDataList(controls, &cache);
        const QList<QTreeWidgetItem*> found = list.findItems(step.id, Qt::MatchExactly, 0);
        ASSERT_EQ(found.size(), 1) << step.name;
        EXPECT_GT(list.columnWidth(kRemarks),
                  QFontMetrics(list.font()).horizontalAdvance(found[0]->text(kRemarks)))
            << step.name;
    }
}

// The full fill measures every row it shows, and a row the read pass adds is measured as it is
// added: a column following its values grows for each, as for the refresh above.
TEST_F(ReceivedDataList, TheFullFillAndTheReadPassRowWidenTheColumnsThatFollowTheirValues) {
    open(SessionBuilder().mitchell(3, 2).result({1, 1, 1, 1, 1, 1, "N", "4 S", "="}));
    execute(R"(UPDATE "ReceivedData" SET "Remarks"='Adjusted by the director',
               "DateLog"=46000, "TimeLog"=0.5)");
    const int columns[] = {ResultColumn::Remarks, ResultColumn::Date};
    for (const int column : columns)
        list.headerItem()->setText(column, {}); // only the values widen them
    struct Case {
        const char* name;
        std::function<void()> show;
        const char* id; // the row whose values must show whole
    };
    const std::vector<Case> cases = {
        {"the full fill", [this] { FillReceivedDataList(controls); }, "1"},
        {"a row of the read pass",
         [this] {
             // This result is not stored. Its ID 7 and its section are passed beside it, and
             // result.Section is left unset.
             ReceivedResult result;
             result.Table = 2;
             result.Round = 1;
             result.Board = 3;
             result.Remarks = "Withdrawn after the round";
             result.DateLog = QDate(2026, 12, 15);
             result.TimeLog = QTime(21, 34, 56);
             AddReceivedDataListItem(&list, 7, RunningSession.SectionTable[1], result, false,
                                     false);
         },
         "7"},
    };
    for (const Case& c : cases) {
        for (const int column : columns) {
            list.setColumnWidth(column, 1);
            FollowColumnContents(&list, column);
        }
        c.show();
        const QList<QTreeWidgetItem*> found = list.findItems(c.id, Qt::MatchExactly, 0);
        ASSERT_EQ(found.size(), 1) << c.name;
        for (const int column : columns) {
            // An empty text would pass the width check below without proving anything.
            ASSERT_FALSE(found[0]->text(column).isEmpty()) << c.name << " / " << column;
            EXPECT_GT(list.columnWidth(column),
                      QFontMetrics(list.font()).horizontalAdvance(found[0]->text(column)))
                << c.name << " / " << column;
        }
    }
}

// The texts kept for a row hold only for the notation they were written in: a refresh after the
// notation changed writes every result in the new one, in place, the selection kept.
TEST_F(IncrementalList, WritesEveryResultAnewInAnotherNotation) {
    open(SessionBuilder()
             .mitchell(3, 2)
             .result({1, 1, 1, 1, 1, 1, "N", "4 S", "+1"})
             .result({1, 2, 1, 3, 2, 2, "E", "3 NT", "-1"}));
    FillReceivedDataList(controls, &cache);
    list.topLevelItem(1)->setSelected(true);
    // 4 S with one overtrick is 5 as the level made, 11 as the tricks taken (6 + 4 + 1) and +1 as
    // the difference from the contract.
    const struct {
        const char* notation;
        QString made; // 4 S +1
    } cases[] = {{"2", "5"}, {"1", "11"}, {"0", "+1"}};
    for (const auto& c : cases) {
        // The setting changes but no stored result does, so a refresh that compared stored rows
        // alone would leave the old texts in place.
        tally::SettingsStore::save(tally::kSettingsApp, "Settings", "ResultTPC", c.notation);
        expectSameAsRebuild(c.notation);
        EXPECT_EQ(list.topLevelItem(0)->text(tally::ResultColumn::Result), c.made) << c.notation;
    }
    EXPECT_TRUE(list.topLevelItem(1)->isSelected());
}

TEST_F(IncrementalList, RestoresARowMarkedBehindItsBack) {
    open(SessionBuilder()
             .mitchell(3, 2)
             .result({1, 1, 1, 1, 1, 1, "N", "4 S", "="})
             .result({1, 2, 1, 3, 2, 2, "E", "3 NT", "-1"}));
    FillReceivedDataList(controls, &cache);
    // The arguments are the ID and the mark. The stored row and the cache still agree, so a
    // refresh that relied on those two alone would leave the row marked.
    MarkScoreListRow(&list, 2, 1); // nothing stored: the stored row still has no mark
    expectSameAsRebuild("marked behind its back");
}

} // namespace
