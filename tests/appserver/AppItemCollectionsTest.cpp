/*
 * Checks the lists of items that the app interface gets for a session: sections, players,
 * movement, deals and analyses. Each collection function takes a session GUID and filters where 0
 * means no filter, reads the open session database and returns items whose values stand in
 * interface order. The expected rows follow from the data that BuildAppSession inserts, so a
 * change there has to be matched here. Three sessions are in that data, which lets the tests show
 * that sections of another session stay out.
 */
#include "appserver/AppItemCollections.h"
#include "AppSessionFixture.h"
#include "support/ErrorNumber.h"
#include "support/TestHarness.h"

#include "database/SessionHandle.h"
#include "platform/Error.h"

#include <gtest/gtest.h>

namespace tally {
namespace {

// The items' values in interface order, the first `count` of each.
std::vector<QStringList> valuesOf(const AppItemList& items, qsizetype count = -1) {
    std::vector<QStringList> values;
    // A count of -1 makes mid return the whole list; the players' tests pass 6 to cut off the GUID
    // at the end.
    for (const AppItem& item : items)
        values.push_back(item.values().mid(0, count));
    return values;
}

class AppItemCollectionsTest : public ::testing::Test {
protected:
    // Built anew for every test, so a test may change the database, as the first one does, without
    // affecting the next.
    void SetUp() override { tmtest::BuildAppSession(); }
};

// SectionNo, SectionLetters, ScoringGroup, WinnerCount, ScoringKind.
TEST_F(AppItemCollectionsTest, SectionsOfTheSession) {
    using Rows = std::vector<QStringList>;
    // The letter is stored as "a" for section 1 and comes out as "A". Its tables are in groups 4
    // and 1, and the item shows 1.
    EXPECT_EQ(valuesOf(GetSectionCollection("{G1}", 0)),
              (Rows{{"1", "A", "1", "2", "1"}, {"2", "B", "2", "1", "2"}}));
    // The GUID is matched without regard to case. In the next check section 3 exists but belongs
    // to session 2, so the list is empty and no error is raised.
    EXPECT_EQ(valuesOf(GetSectionCollection("{g1}", 2)), (Rows{{"2", "B", "2", "1", "2"}}));
    EXPECT_EQ(valuesOf(GetSectionCollection("{G1}", 3)), Rows{});
    EXPECT_TRUE(GetSectionCollection("{none}", 0).isEmpty());

    // A section without a scoring type is an error for the whole collection, not a section left
    // out.
    OpenSession.SessionDatabase.execute(R"(UPDATE "Section" SET "ScoringType"=NULL WHERE "ID"=2)");
    EXPECT_THROW(GetSectionCollection("{G1}", 0), TmError);
}

// SectionNo, PairNo, PlayerInPair, PairSide, PlayerNo, PlayerName (the session's GUID, last,
// stays empty); first round only, table 4000 too.
TEST_F(AppItemCollectionsTest, PlayersOfTheFirstRound) {
    using Rows = std::vector<QStringList>;
    // Number 202 and "Bea" were entered for South in round 2 and replace 102 and "Bob" of round 1,
    // although the pairs come from the first round only.
    const Rows table1 = {{"1", "1", "1", "NS", "101", "Ann"}, // enciphered name sent plain
                         {"1", "1", "2", "NS", "202", "Bea"}, // the row read last wins
                         {"1", "1", "1", "EW", "103", ""},
                         {"1", "1", "2", "EW", "", ""}};      // a seat without a row
    const Rows table2 = {{"1", "2", "1", "NS", "111", "Dan"}, // EWPair 0: North and South only
                         {"1", "2", "2", "NS", "112", "Eve"}};
    const Rows table4000 = {{"1", "9", "1", "NS", "", ""},
                            {"1", "9", "2", "NS", "", ""},
                            {"1", "9", "1", "EW", "", ""},
                            {"1", "9", "2", "EW", "", ""}};
    // Section 2 has one winner, so its pairs have no side and show "-". Pair 3 is its missing pair
    // and still gets two players here, whereas the movement leaves it out.
    const Rows section2 = {{"2", "1", "1", "-", "211", "Fay"}, {"2", "1", "2", "-", "", ""},
                           {"2", "2", "1", "-", "", ""},       {"2", "2", "2", "-", "", ""},
                           {"2", "3", "1", "-", "", ""},       {"2", "3", "2", "-", "", ""},
                           {"2", "4", "1", "-", "", ""},       {"2", "4", "2", "-", "", ""}};
    Rows all = table1;
    all.insert(all.end(), table2.begin(), table2.end());
    all.insert(all.end(), table4000.begin(), table4000.end());
    // Copied before section 2 is appended, so it holds tables 1, 2 and 4000 of section 1 only.
    Rows section1 = all;
    all.insert(all.end(), section2.begin(), section2.end());

    EXPECT_EQ(valuesOf(GetPlayerCollection("{G1}", 0, 0), 6), all);
    EXPECT_EQ(valuesOf(GetPlayerCollection("{G1}", 0, 2), 6), all); // a table alone: no filter
    EXPECT_EQ(valuesOf(GetPlayerCollection("{G1}", 1, 0), 6), section1);
    EXPECT_EQ(valuesOf(GetPlayerCollection("{G1}", 1, 2), 6), table2);
    EXPECT_TRUE(GetPlayerCollection("{G1}", 3, 0).isEmpty()); // another session's section
}

// SectionNo, PairNo, PairSide, RoundNo, OpponentNo, OpponentSide, TableNo, SeatSide, BoardList.
TEST_F(AppItemCollectionsTest, MovementOfTheSession) {
    using Rows = std::vector<QStringList>;
    // A round of a table gives one item per pair, seen from that pair's side, so a table with two
    // real pairs gives two. A missing pair gets no item and appears as opponent 0. Rows run by
    // section, round and table, and table 4000 is absent, unlike in the players' list.
    const Rows expected = {
        {"1", "1", "NS", "1", "1", "EW", "1", "NS", "3,4"},
        {"1", "1", "EW", "1", "1", "NS", "1", "EW", "3,4"},
        {"1", "2", "NS", "1", "0", "EW", "2", "NS", "5"}, // no EW pair; high board below low
        {"1", "1", "NS", "2", "2", "EW", "1", "NS", "7,9"},
        {"1", "2", "EW", "2", "1", "NS", "1", "EW", "7,9"},
        {"1", "2", "NS", "2", "1", "EW", "2", "NS", "11"}, // no boards: the movement's lowest
        {"1", "1", "EW", "2", "2", "NS", "2", "EW", "11"},
        {"2", "1", "-", "1", "2", "-", "1", "NS", "1,2"},
        {"2", "2", "-", "1", "1", "-", "1", "EW", "1,2"},
        {"2", "4", "-", "1", "0", "-", "2", "EW", "3,4"}, // NS is the missing pair
    };
    // 11 occurs in no board range or custom list of the data, so an "11" in the result can only
    // come from this source.
    const LowestBoardSource lowest = [] { return int16_t(11); };
    EXPECT_EQ(valuesOf(GetMovementCollection("{G1}", 0, lowest)), expected);
    // The last three expected rows are those of section 2.
    EXPECT_EQ(valuesOf(GetMovementCollection("{G1}", 2, lowest)),
              Rows(expected.end() - 3, expected.end()));
}

TEST(BoardListText, RangesAndCustomLists) {
    struct Case {
        int low, high;
        QString custom, expected;
    };
    // A custom list wins over the range, and a high board below the low one gives the low board
    // alone. Board 0 stays "0" here; putting the movement's lowest board in its place is not this
    // function's work.
    for (const Case& c : {Case{1, 3, "", "1,2,3"}, Case{5, 5, "", "5"}, Case{5, 3, "", "5"},
                          Case{1, 3, "2,7,9", "2,7,9"}, Case{0, 0, "", "0"}})
        EXPECT_EQ(GetBoardListText(int16_t(c.low), int16_t(c.high), c.custom), c.expected)
            << c.low << "-" << c.high << " " << c.custom.toStdString();
}

TEST_F(AppItemCollectionsTest, DealsInInterfaceOrder) {
    // Four deals are stored, one of them for a section of session 2. Board 2 of section 1 was
    // inserted before board 1, so the order checked below is made by the collection.
    const AppItemList all = GetHandRecordCollection("{G1}", 0, 0);
    ASSERT_EQ(all.size(), 3);
    // North, South, East, West, each spades to clubs; North's spades are void.
    EXPECT_EQ(all[0].values(), (QStringList{"1", "1", "", "NH", "ND", "NC", "SS", "SH", "SD", "SC",
                                            "ES", "EH", "ED", "EC", "WS", "WH", "WD", "WC"}));
    EXPECT_EQ(all[1].value("BoardNo"), "2");
    EXPECT_EQ(all[2].value("SectionNo"), "2");

    const AppItemList one = GetHandRecordCollection("{G1}", 1, 2);
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0].value("SectionNo") + "/" + one[0].value("BoardNo"), "1/2");
    EXPECT_EQ(GetHandRecordCollection("{G1}", 0, 2).size(), 3); // a board alone filters nothing
    EXPECT_TRUE(GetHandRecordCollection("{G1}", 3, 0).isEmpty());
}

TEST_F(AppItemCollectionsTest, AnalysesInInterfaceOrder) {
    const AppItemList items = GetBoardAnalysisCollection("{G1}", 0, 0);
    ASSERT_EQ(items.size(), 2);
    QStringList all26;
    for (int i = 1; i <= 26; ++i)
        all26 << QString::number(i);
    // The analysis holds each field's position as its value, so one comparison covers all 26:
    // section 1, board 2, then six per seat. Two fields swapped would show as two numbers out of
    // order.
    EXPECT_EQ(items[0].values(), all26);
    EXPECT_EQ(items[1].value("SectionNo"), "2");

    EXPECT_EQ(GetBoardAnalysisCollection("{G1}", 2, 0).size(), 1);
    // The only analysis of section 1 is for board 2.
    EXPECT_TRUE(GetBoardAnalysisCollection("{G1}", 1, 1).isEmpty());
    EXPECT_TRUE(GetBoardAnalysisCollection("{G1}", 3, 0).isEmpty()); // another session's
}

TEST(AppItemCollectionsWithoutPoints, AnalysesCarryTheTrickCountsOnly) {
    // Leaves the four Hcp columns out of the table, so the collection has to cope with a database
    // that lacks them.
    tmtest::BuildAppSession(false);
    const AppItemList items = GetBoardAnalysisCollection("{G1}", 1, 2);
    ASSERT_EQ(items.size(), 1);
    for (const QString seat : {"North", "East", "South", "West"})
        EXPECT_EQ(items[0].value(seat + "Hcp"), "") << seat.toStdString();
    // West's block starts at 3 + 6 * 3 = 21 and clubs are 4 further on; the number is the same
    // with or without points.
    EXPECT_EQ(items[0].value("WestClubs"), "25");
}

} // namespace
} // namespace tally
