/*
 * Checks the two rules of SuspiciousContracts on rows held in memory. With a null evaluation,
 * IsSuspiciousContract adds the tricks of opposite sides in the same strain and marks its finds
 * with 1; with an evaluation, it compares each result with the double dummy count and marks its
 * finds with 2. The trick sum limits are set on the object beforehand, while the double dummy
 * limits are the last two arguments. Contracts and results go in as text, so "4 S" with "=" counts
 * as 4 + 6 = 10 tricks.
 */
#include "scoring/SuspiciousContracts.h"

#include "platform/Error.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace tally;

namespace {

struct Played {
    const char* direction;
    const char* contract;
    const char* result;
};

// Rows of one board, IDs 1 and up in the order given.
std::vector<ScoreRow> rowsOf(const std::vector<Played>& played) {
    std::vector<ScoreRow> rows;
    for (const Played& p : played) {
        ScoreRow row;
        // Taken before the push, so the first row gets 1.
        row.ID = int32_t(rows.size() + 1);
        row.Section = 1;
        row.Board = 7;
        row.Direction = QString::fromLatin1(p.direction);
        row.Contract = QString::fromLatin1(p.contract);
        row.Result = QString::fromLatin1(p.result);
        rows.push_back(row);
    }
    return rows;
}

std::vector<int32_t> idsOf(const FlaggedResults& flagged, int16_t value) {
    std::vector<int32_t> ids;
    // The order is kept, so the expected lists also fix the order in which results are flagged.
    for (const boardresult& result : flagged) {
        EXPECT_EQ(result.SuspiciousContract, value) << "result " << result.DbId;
        ids.push_back(result.DbId);
    }
    return ids;
}

struct TrickSumCase {
    const char* name;
    std::vector<Played> played;
    std::vector<int32_t> flagged;
    int16_t suitLimit = 14;
    int16_t noTrumpLimit = 14;
};

// A sum has to exceed the limit: 4 S made and 1 S three down is 10 + 4 = 14 and passes, while two
// down makes 15 and flags both. Where one side has a single result and the other several, only the
// single one is flagged, as with South's 10 tricks against East's 9. With several on both sides a
// result is listed once: North with East gives 1 and 3, South with East adds 2, and West's 2
// tricks stay under the limit with either.
TEST(SuspiciousContracts, TrickSumRuleFlagsOppositeResultsAboveTheLimit) {
    const std::vector<TrickSumCase> cases = {
        {"north-south flagged first", {{"E", "4 S", "="}, {"N", "4 S", "="}}, {2, 1}},
        {"exactly the limit", {{"N", "4 S", "="}, {"W", "1 S", "-3"}}, {}},
        {"one trick more", {{"N", "4 S", "="}, {"W", "1 S", "-2"}}, {1, 2}},
        {"lone north-south result",
         {{"E", "3 H", "="}, {"W", "1 H", "-4"}, {"S", "4 H", "="}, {"E", "1 H", "-3"}},
         {3}},
        {"lone east-west result", {{"N", "3 S", "="}, {"E", "4 S", "="}, {"S", "3 S", "="}}, {2}},
        {"several on both sides",
         {{"N", "4 S", "="}, {"S", "4 S", "="}, {"E", "4 S", "="}, {"W", "1 S", "-5"}},
         {1, 3, 2}},
        {"each strain from one side only",
         {{"N", "4 S", "="}, {"S", "4 S", "+1"}, {"E", "4 H", "="}, {"W", "3 NT", "="}},
         {}},
        {"passed out and unknown strains take no part",
         {{"N", "PASS", ""}, {"N", "7 X", "="}, {"E", "7 X", "="}, {"E", "7 S", "="}},
         {}},
        {"empty side counts as east-west", {{"NS", "4 S", "="}, {"", "4 S", "="}}, {1, 2}},
        {"invalid contract texts take no part",
         {{"N", "8 S", "="}, {"N", "", ""}, {"N", "0 S", "="}, {"E", "7 S", "="}},
         {}},
        {"notrump has its own limit",
         {{"N", "4 S", "="}, {"E", "4 S", "="}, {"N", "3 NT", "+1"}, {"E", "3 NT", "+1"}},
         {3, 4},
         30,
         14},
    };
    for (const TrickSumCase& c : cases) {
        SuspiciousContracts test;
        test.setSuitThreshold(c.suitLimit);
        test.setNoTrumpThreshold(c.noTrumpLimit);
        const auto flagged = test.IsSuspiciousContract(rowsOf(c.played), nullptr, 0, 0);
        // A case that flags nothing still needs an empty set; no set at all is a different answer.
        ASSERT_TRUE(flagged) << c.name;
        EXPECT_EQ(idsOf(*flagged, 1), c.flagged) << c.name;
    }
}

// Spades: North 9, South 9, East 4, West 4; hearts: North 10, South 8, East 3, West 7.
DoubleDummyTricks evaluation() {
    DoubleDummyTricks dd;
    dd.tricks[DoubleDummyTricks::North] = {9, 10, 0, 0, 0};
    dd.tricks[DoubleDummyTricks::South] = {9, 8, 0, 0, 0};
    dd.tricks[DoubleDummyTricks::East] = {4, 3, 0, 0, 0};
    dd.tricks[DoubleDummyTricks::West] = {4, 7, 0, 0, 0};
    return dd;
}

TEST(SuspiciousContracts, DoubleDummyRuleFlagsTricksFarFromBestPlay) {
    const DoubleDummyTricks dd = evaluation();
    for (int tricks = 1; tricks <= 13; ++tricks) {
        // The format would write 0 as "+0", so exactly 7 tricks needs its own text.
        const QString result =
            tricks == 7 ? "=" : QString::asprintf("%+d", tricks - 7); // "1 S" makes 7
        std::vector<ScoreRow> rows = rowsOf({{"N", "1 S", ""}});
        rows[0].Result = result;
        SuspiciousContracts test;
        const auto flagged = test.IsSuspiciousContract(rows, &dd, 4, 4);
        ASSERT_TRUE(flagged);
        // North-South can make 9 and the limit is 4. Unlike in the trick sum rule, a gap equal to
        // the limit already counts: 5 and 13 are flagged, 6 and 12 are not.
        const bool expected = tricks <= 5 || tricks >= 13;
        if (expected)
            EXPECT_THAT(idsOf(*flagged, 2), testing::ElementsAre(1)) << tricks << " tricks";
        else
            EXPECT_THAT(idsOf(*flagged, 2), testing::IsEmpty()) << tricks << " tricks";
    }

    // The better seat of the declaring side counts: North 10, South 8 in hearts; East 3, West 7.
    SuspiciousContracts test;
    // South's 6 tricks are 4 short of North's 10, though only 2 short of South's own 8, so the
    // first row is flagged. East's 5 is 2 away from West's 7, and West's 3 is 4 away. The last
    // three rows are passed over without an error.
    const auto flagged = test.IsSuspiciousContract(rowsOf({{"S", "1 H", "-1"},
                                                           {"E", "1 H", "-2"},
                                                           {"W", "1 H", "-4"},
                                                           {"N", "8 H", "="},
                                                           {"N", "PASS", ""},
                                                           {"N", "7 X", "-6"}}),
                                                   &dd, 4, 4);
    ASSERT_TRUE(flagged);
    EXPECT_EQ(idsOf(*flagged, 2), (std::vector<int32_t>{1, 3}));
}

TEST(SuspiciousContracts, EachCallStartsAfreshAndSomeCallsGiveNoSet) {
    const DoubleDummyTricks dd = evaluation();
    SuspiciousContracts test;
    test.setSuitThreshold(14);
    test.setNoTrumpThreshold(14);
    const std::vector<ScoreRow> rows = rowsOf({{"N", "4 S", "="}, {"E", "4 S", "="}});
    EXPECT_EQ(idsOf(*test.IsSuspiciousContract(rows, nullptr, 0, 0), 1),
              (std::vector<int32_t>{1, 2}));
    // 10 tricks for East-West against 4 makeable: only East's result, and with its own value.
    EXPECT_THAT(idsOf(*test.IsSuspiciousContract(rows, &dd, 4, 4), 2), testing::ElementsAre(2));
    // Two rows, not four: the second call replaces the rows of the first.
    EXPECT_EQ(test.RecordsetIn().size(), 2u);

    // One limit of 0 or below is enough to get no set. The trick sum calls pass 0 for both and
    // still get one, so these limits matter only with an evaluation.
    EXPECT_FALSE(test.IsSuspiciousContract(rows, &dd, 0, 4));
    EXPECT_FALSE(test.IsSuspiciousContract(rows, &dd, 4, -1));
}

TEST(SuspiciousContracts, UnreadableRowEndsTheCallWithItsError) {
    struct Case {
        const char* contract;
        const char* result;
        long number;
    };
    // "4" is a valid level with no strain after it, while "4S" already fails as a number. An empty
    // result beside a real contract is an error, whereas a row with an empty contract just takes
    // no part.
    for (const Case& c :
         {Case{"4", "=", ErrorNumber::SubscriptOutOfRange},
          Case{"4S", "=", ErrorNumber::TypeMismatch}, Case{"4 S", "", ErrorNumber::TypeMismatch},
          Case{"4 S", "made", ErrorNumber::TypeMismatch}}) {
        SuspiciousContracts test;
        test.setSuitThreshold(14);
        test.setNoTrumpThreshold(14);
        std::vector<ScoreRow> rows = rowsOf({{"N", "4 S", "="}, {"E", c.contract, c.result}});
        // An ID that differs from the row's position shows that the message names the row by its
        // ID.
        rows[1].ID = 40001;
        try {
            test.IsSuspiciousContract(rows, nullptr, 0, 0);
            ADD_FAILURE() << c.contract << " / " << c.result << " was read";
        } catch (const TmError& error) {
            EXPECT_EQ(error.number(), c.number) << c.contract << " / " << c.result;
            EXPECT_TRUE(error.description().contains("result 40001")) << error.what();
        }
    }
}

} // namespace
