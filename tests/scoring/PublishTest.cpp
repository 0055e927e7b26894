#include "scoring/Publish.h"
#include "database/SavedQueries.h"
#include "scoring/EngineScoringGroups.h"
#include "session/ProvisioningFixture.h"

#include <gtest/gtest.h>

using namespace tally;
using tmtest::BuiltResult;
using tmtest::SessionBuilder;

namespace {

class Publish : public ::testing::Test, public tmtest::SessionFixture {
protected:
    // Opens the session as the program does before scoring: upgraded, section table built,
    // ScoreUpload made.
    void open(const SessionBuilder& builder) {
        session(builder);
        LoadSectionTable();
        CreateScoreUploadQueries();
    }
    void score() {
        engine.GetNumberOfGroups();
        engine.Process();
    }
    const cPairInfo& pair(const QString& key) { return engine.colPairs()[key]; }

    cPublish engine{Session.SessionDatabase};
};

// A result row of section `section` played at table `table` in round `table`.
BuiltResult played(int section, int table, int board, int ns, int ew, const char* declarer,
                   const char* contract, const char* result, QVariant remarks = QString()) {
    return {section, table, table, board, ns, ew, declarer, contract, result, remarks};
}

TEST_F(Publish, MatchPointsOnBoardsWithTiesStayWithinTheTop) {
    open(SessionBuilder()
             .mitchell(4, 1)
             .group(1)
             .scoringType(1)
             .playerName(1, "N", "Ann")
             .playerName(1, "S", "Bob")
             .playerName(1, "E", QVariant())
             // Board 1, three results; the scoring program wrote one without remarks (NULL).
             .result(played(1, 1, 1, 1, 1, "N", "4 S", "=", QVariant()))
             .result(played(1, 2, 1, 2, 4, "N", "4 S", "="))
             .result(played(1, 3, 1, 3, 3, "N", "2 S", "+2"))
             // Board 2, four results (the group top 6), one of them an adjusted score.
             .result(played(1, 1, 2, 1, 2, "E", "3 NT", "="))
             .result(played(1, 2, 2, 2, 1, "N", "PASS", ""))
             .result(played(1, 3, 2, 3, 4, "S", "1 NT", "-1"))
             .result(played(1, 4, 2, 4, 3, "N", "2 H", "="))
             .result({1, 4, 5, 2, 4, 3, "", "", "", "60%-40%"})
             // Board 3: played results all marked "Not played", so it has no top row.
             .result(played(1, 1, 3, 1, 3, "N", "1 C", "=", "Not played"))
             .result(played(1, 2, 3, 2, 2, "N", "1 C", "+1", "Not played")));
    score();

    EXPECT_EQ(engine.topMax(1), 6);
    ASSERT_EQ(engine.rsTops(1).size(), 2u);
    EXPECT_EQ(engine.rsTops(1)[0].Aantal, 4); // the NULL-remarks row is counted
    // Board 1 (t 4): +420 twice (m 3), +170 (m 0), scaled to 6 by (m + 1) x 4 / 3 - 1.
    // Board 2 (t 6): -400, 0, -100, +110 and 60%-40% of 6. Board 3 (+70, +90) topped 2 by its
    // two played results: (m + 1) x 4 / 2 - 1.
    const std::vector<double> expected = {4.3, 1.7, 4.3, 1.7, 0.3, 5.7, 0, 6, 4, 2,
                                          2,   4,   6,   0,   3.6, 2.4, 1, 5, 5, 1};
    const std::vector<cBoardResult>& results = engine.colBoardResults();
    ASSERT_EQ(results.size(), expected.size());
    for (size_t i = 0; i < results.size(); i += 2) {
        EXPECT_NEAR(results[i].Result * 6, expected[i], 1e-9) << "row " << i / 2;
        EXPECT_NEAR(results[i + 1].Result * 6, expected[i + 1], 1e-9) << "row " << i / 2;
        EXPECT_NEAR(results[i].Result + results[i + 1].Result, 1, 1e-9) << "row " << i / 2;
    }
    EXPECT_TRUE(errorLog().contains("board 3 has no board top"));
    EXPECT_EQ(pair("A1NS").PairName, "Ann - Bob");
    EXPECT_EQ(pair("A1EW").PairName, "Unknown - Unknown");
    EXPECT_EQ(pair("A1NS").NbrOfBoards, 3);
    EXPECT_DOUBLE_EQ(pair("A1NS").PairMaxImps, 18);
    EXPECT_NEAR(pair("A1NS").PairIMPS, 4.3 + 0 + 1, 1e-9);
}

TEST_F(Publish, CrossImpsAcrossSectionsOfOneGroup) {
    // Sections 3 and 5 score together: C one-winner, E two-winner.
    SessionBuilder builder;
    for (int s = 1; s <= 5; ++s)
        builder.mitchell(3, 1)
            .group(s == 5 ? 3 : s)
            .scoringType(s == 3 ? 0 : 3)
            .winners(s == 3 ? 1 : 2);
    builder.result(played(3, 1, 1, 1, 4, "N", "4 S", "="))
        .result(played(5, 1, 1, 1, 1, "N", "2 S", "+2"))
        .result(played(5, 2, 1, 2, 3, "N", "1 NT", "-1", "Wrong direction"))
        .result(played(5, 3, 1, 99, 2, "N", "2 S", "+2"))
        .result(played(3, 2, 2, 2, 3, "N", "3 NT", "="));
    open(builder);
    score();

    // +420, +170, -50, +170: 420 beats 170 by 6 and -50 by 10 IMPs; 170 ties 170.
    EXPECT_EQ(engine.GetScoreMethodForGroup(3), 3);
    EXPECT_DOUBLE_EQ(pair("C1").PairIMPS, 22);
    EXPECT_DOUBLE_EQ(pair("C4").PairIMPS, -22);
    EXPECT_DOUBLE_EQ(pair("E1NS").PairIMPS, 0);
    EXPECT_DOUBLE_EQ(pair("E2NS").PairIMPS, 22); // -22 for North-South, exchanged
    EXPECT_DOUBLE_EQ(pair("E3EW").PairIMPS, -22);
    EXPECT_EQ(pair("E99NS").PairName, "UnKnown - UnKnown");
    EXPECT_DOUBLE_EQ(pair("E99NS").PairIMPS, 0);
    // The board played once counts for both pairs and scores nothing.
    EXPECT_EQ(pair("C2").NbrOfBoards, 1);
    EXPECT_DOUBLE_EQ(pair("C2").PairIMPS, 0);
    double sum = 0;
    for (const cBoardResult& result : engine.colBoardResults())
        sum += result.Result;
    EXPECT_DOUBLE_EQ(sum, 0);
    EXPECT_EQ(engine.colBoardResults().back().Result, 0);
    EXPECT_EQ(engine.colBoardResults().back().Direction, "");
}

TEST_F(Publish, ImpsAgainstTheDatumWithAnAdjustedScore) {
    SessionBuilder builder;
    builder.mitchell(6, 1).group(1).scoringType(2);
    const char* contracts[] = {"4 S", "4 S", "2 S", "4 S", "4 S"};
    const char* results[] = {"=", "=", "+2", "-1", "+1"};
    for (int t = 1; t <= 5; ++t)
        builder.result(played(1, t, 1, t, t, "N", contracts[t - 1], results[t - 1]));
    builder.result({1, 6, 6, 1, 6, 6, "", "", "", "60%-40%"});
    open(builder);
    score();
    // Datum 280: +420 4, +170 -3, -50 -8, +450 5; average plus 2.
    const double ns[] = {4, 4, -3, -8, 5, 2};
    for (int t = 1; t <= 6; ++t) {
        EXPECT_DOUBLE_EQ(pair(QStringLiteral("A%1NS").arg(t)).PairIMPS, ns[t - 1]) << t;
        EXPECT_DOUBLE_EQ(pair(QStringLiteral("A%1EW").arg(t)).PairIMPS, -ns[t - 1]) << t;
    }
}

TEST_F(Publish, GroupAboveSeventyEightWithoutMethodIsStillScoredAndReported) {
    open(SessionBuilder()
             .mitchell(3, 1)
             .group(100)
             .scoringType(0)
             .result(played(1, 1, 1, 1, 1, "N", "4 S", "="))
             .result(played(1, 2, 1, 2, 3, "N", "3 NT", "=")));
    score();
    EXPECT_EQ(engine.ScoreMethodOfGroup(100), 0);
    EXPECT_EQ(pair("A1NS").NbrOfBoards, 1);
    EXPECT_DOUBLE_EQ(pair("A1NS").PairIMPS, 0);
    EXPECT_DOUBLE_EQ(pair("A1NS").PairMaxImps, 0);
    EXPECT_EQ(engine.colBoardResults().size(), 4u);

    EngineScoringGroups reader;
    const std::vector<ScoringGroup> groups = reader.groups(Session.SessionDatabase);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].number, 100);
    EXPECT_EQ(groups[0].scoreMethod, 0);
}

TEST(AssignRankNumbers, TiesKeepCollectionOrderAndEveryScoreIsRanked) {
    db::Database none;
    cPublish engine(none);
    engine.setScoreMethod(2);
    const double scores[] = {55, 60, 55, -10000, -9999};
    for (int i = 0; i < 5; ++i) {
        cPairInfo info;
        info.Key = QString::number(i);
        info.GroupId = 1;
        info.GroupDirection = "NS";
        info.PairIMPS = scores[i];
        engine.colPairs().add(info);
    }
    engine.AssignRankNumbers(1, "NS");
    const int16_t ranks[] = {2, 1, 3, 5, 4};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(engine.colPairs().items()[size_t(i)].RankNumber, ranks[i]) << i;

    engine.setScoreMethod(1);
    engine.colPairs().items()[0].PairIMPS = 123;
    engine.colPairs().items()[0].PairMaxImps = 240;
    engine.AssignRankNumbers(1, "NS");
    EXPECT_DOUBLE_EQ(engine.colPairs().items()[0].PairScore, 51.25);
    EXPECT_DOUBLE_EQ(engine.colPairs().items()[1].PairScore, 0);
}

TEST(SortItemCollection, NumericOrTextualStableOrder) {
    std::vector<cPairInfo> pairs(3);
    pairs[0].PairScore = 9.5;
    pairs[0].Key = "a";
    pairs[1].PairScore = 10;
    pairs[1].Key = "b";
    pairs[2].PairScore = 10;
    pairs[2].Key = "c";
    const auto keys = [](const std::vector<cPairInfo>& sorted) {
        QString text;
        for (const cPairInfo& p : sorted)
            text += p.Key;
        return text;
    };
    EXPECT_EQ(keys(SortItemCollection(pairs, "PairScore", true, true)), "abc");
    EXPECT_EQ(keys(SortItemCollection(pairs, "PairScore", false, true)), "bca");
    EXPECT_EQ(keys(SortItemCollection(pairs, "PairScore")), "abc"); // text, descending
    EXPECT_EQ(keys(SortItemCollection(pairs, "PairScore", true)), "bca");
}

} // namespace
