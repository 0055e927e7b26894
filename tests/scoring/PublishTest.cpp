#include "scoring/Publish.h"
#include "common/FileHelpers.h"
#include "common/Settings.h"
#include "database/MovementCorrections.h"
#include "database/SavedQueries.h"
#include "platform/Paths.h"
#include "platform/SettingsStore.h"
#include "scoring/EngineScoringGroups.h"
#include "scoring/LiveRankingPage.h"
#include "session/LiveSessionState.h"
#include "session/ProvisioningFixture.h"
#include "support/TestHarness.h"

#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <gmpxx.h>
#include <gtest/gtest.h>
#include <map>
#include <utility>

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
    // Scores the session and checks what must hold on every board of it.
    void score(cPublish& run) {
        run.GetNumberOfGroups();
        run.Process();
        expectBoardInvariants(run);
    }
    void score() { score(engine); }
    const cPairInfo& pair(const QString& key) { return engine.colPairs()[key]; }
    static void setting(const QString& key, int value) {
        SettingsStore::save(kSettingsApp, "Settings", key, QString::number(value));
    }

    // What holds on every board whatever the results: in a match-point group the two pairs of a
    // played result share the group top T, and the North-South match points of n results add up
    // to n(n - 1) on the board's own top (n x T / 2 once scaled to T, each value within a
    // twentieth); IMPs and cross-IMPs give East-West the opposite of North-South, and the
    // cross-IMPs of a board add up to 0.
    void expectBoardInvariants(const cPublish& run) {
        const std::vector<cBoardResult>& results = run.colBoardResults();
        size_t next = 0;
        for (int position = 1; position <= run.NumberOfGroups(); ++position) {
            const int16_t group = run.GroupNumber(position);
            const int16_t method = run.ScoreMethodOfGroup(group);
            const double top = run.topMax(group);
            // Board by board, the two values of each played result, North-South seat first.
            std::map<int16_t, std::vector<std::pair<double, double>>> played;
            for (const ScoreRow& row : run.rsBoards(group)) {
                const bool isPlayed = IsValidContractLevel(row.Contract);
                if (row.Board == 0 ||
                    (!isPlayed && !IsAdjustedScoreResult(row.Contract, row.Remarks)))
                    continue;
                ASSERT_LT(next + 1, results.size());
                std::pair<double, double> values{results[next].Result, results[next + 1].Result};
                next += 2;
                if (row.Remarks == "Wrong direction")
                    std::swap(values.first, values.second);
                if (isPlayed)
                    played[row.Board].push_back(values);
            }
            for (const auto& [board, values] : played) {
                const double n = double(values.size());
                double sum = 0;
                for (const auto& [ns, ew] : values) {
                    sum += ns;
                    if (method == 1 && top > 0) {
                        EXPECT_NEAR(ns + ew, 1, 1e-9) << "group " << group << " board " << board;
                    } else if (method >= 2 && method <= 4) {
                        EXPECT_DOUBLE_EQ(ns + ew, 0) << "group " << group << " board " << board;
                    }
                }
                if (method == 1 && top > 0) {
                    EXPECT_NEAR(sum * top, n * top / 2, 0.05 * n + 1e-9) << "board " << board;
                    if (top == 2 * (n - 1)) {
                        EXPECT_NEAR(sum * top, n * (n - 1), 1e-9) << "board " << board;
                    }
                }
                if (method == 3 || method == 4) {
                    EXPECT_NEAR(sum, 0, 1e-9) << "group " << group << " board " << board;
                }
            }
        }
        EXPECT_EQ(next, results.size());
    }

    // Writes the live page and gives the keys of its North-South rows from the top, checking
    // that each row shows the rank the app gets.
    QStringList publishedNorthSouth() {
        class NoBrowser final : public LiveRankingOpener {
        public:
            void open(const QUrl&) override {}
        } browser;
        const LiveRankingOpener::ScopedInstall installed(browser);
        engine.PubliceerTussenstand(true, false);
        const QString page = tmtest::readTextFile(
            JoinPath(GetDataFolder(), QStringLiteral("Export/Liveranking.html")));
        const QRegularExpression row(QStringLiteral("<td>(\\d+)</td>\r\n<td>(A\\d+NS)</td>"));
        QStringList keys;
        for (auto match = row.globalMatch(page); match.hasNext();) {
            const QRegularExpressionMatch found = match.next();
            EXPECT_EQ(found.captured(1).toInt(), pair(found.captured(2)).RankNumber)
                << found.captured(2).toStdString();
            keys << found.captured(2);
        }
        return keys;
    }

    cPublish engine{OpenSession.SessionDatabase};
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

// Two sections whose letters read alike ("A" and "a" of one session, or "A" in each of two
// sessions of the file) in one cross-IMP group: each keeps its own pairs, whose keys read alike,
// and the names of its own table 1. Board 1 is played once in each, +420 against -50: 10 IMPs
// to pair 1 North-South of the first and -10 to that of the second, never the sum of the two.
TEST_F(Publish, PairsOfSectionsWhoseLettersReadAlikeStayApart) {
    const QString evening = QStringLiteral("{0A1B2C3D-0000-4000-8000-000000000007}");
    for (const bool twoSessions : {false, true}) {
        SCOPED_TRACE(twoSessions ? "A in two sessions" : "A and a of one session");
        db::Database& db = session(
            SessionBuilder()
                .mitchell(2, 1)
                .group(1)
                .scoringType(3)
                .result(played(1, 1, 1, 1, 1, "N", "4 S", "="))
                .playerName(1, "N", "Ann")
                .playerName(1, "S", "Bob")
                .mitchell(2, 1)
                .letter(twoSessions ? "A" : "a")
                .group(1)
                .scoringType(3)
                .result(played(2, 1, 1, 1, 1, "N", "3 NT", "-1"))
                .playerName(1, "N", "Cy")
                .playerName(1, "S", "Di"));
        if (twoSessions) {
            db.execute(R"(INSERT INTO "Session" ("ID", "Name", "GUID") VALUES (7, 'evening', ?))",
                       {evening});
            db.execute(R"(UPDATE "Section" SET "Session"=7 WHERE "ID"=2)");
        }
        LoadSectionTable();
        CreateScoreUploadQueries();
        cPublish run(db);
        score(run);

        ASSERT_EQ(run.colPairs().size(), 8u); // NS and EW pairs 1 and 2 of each section
        std::map<std::pair<int, QString>, std::pair<double, int>> totals;
        QStringList names;
        for (const cPairInfo& p : run.colPairs().items())
            if (p.PairID == 1) {
                totals[{p.SectionId, p.Key}] = {p.PairIMPS, p.NbrOfBoards};
                if (p.Key == "A1NS")
                    names << QString::number(p.SectionId) + ": " + p.PairName;
            }
        EXPECT_EQ(names, (QStringList{"1: Ann - Bob", "2: Cy - Di"}));
        EXPECT_EQ(totals, (std::map<std::pair<int, QString>, std::pair<double, int>>{
                              {{1, "A1NS"}, {10, 1}},
                              {{1, "A1EW"}, {-10, 1}},
                              {{2, "A1NS"}, {-10, 1}},
                              {{2, "A1EW"}, {10, 1}}}));

        // The app gets an item for every pair of each session, ranked within its group.
        const QString morning = RunningSession.SectionTable[1].GUID;
        run.AddRankingToCollection(morning);
        if (twoSessions)
            run.AddRankingToCollection(evening);
        QStringList ranks;
        for (const cPairInfo& p : run.colPairs().items())
            ranks << QString::number(p.SectionId) + p.Key + '=' + QString::number(p.RankNumber);
        EXPECT_EQ(ranks.join(' '), "1A1NS=1 1A1EW=4 1A2NS=2 1A2EW=2 "
                                   "2A1NS=4 2A1EW=1 2A2NS=3 2A2EW=3");
        EXPECT_EQ(run.GetAppRankingsCollection(morning).size(), twoSessions ? 4 : 8);
        EXPECT_EQ(run.GetAppRankingsCollection(evening).size(), twoSessions ? 4 : 0);
        db.close();
    }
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
    const std::vector<ScoringGroup> groups = reader.groups(OpenSession.SessionDatabase);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].number, 100);
    EXPECT_EQ(groups[0].scoreMethod, 0);
}

TEST_F(Publish, BoardTopsCountEverySectionOfTheGroup) {
    // Sections 1 and 2 score together, section 3 alone.
    SessionBuilder builder;
    for (int s = 1; s <= 3; ++s)
        builder.mitchell(3, 1).group(s == 3 ? 2 : 1).scoringType(1);
    for (int s = 1; s <= 3; ++s)
        for (int t = 1; t <= 3; ++t)
            builder.result(played(s, t, 1, t, t, "N", "4 S", t == 1 ? "=" : "-1"));
    builder.result(played(2, 1, 2, 1, 1, "N", "3 NT", "="))
        .result(played(2, 2, 2, 2, 2, "N", "3 NT", "+1"));
    open(builder);
    score();

    // Board 1: six results in group 1 (top 10), three in group 2 (top 4).
    ASSERT_EQ(engine.rsTops(1).size(), 2u);
    EXPECT_EQ(engine.rsTops(1)[0].Aantal, 10);
    EXPECT_EQ(engine.rsTops(1)[1].Aantal, 2);
    EXPECT_EQ(engine.topMax(1), 10);
    ASSERT_EQ(engine.rsTops(2).size(), 1u);
    EXPECT_EQ(engine.topMax(2), 4);
    // +420 beats the four -50s of its group and ties the other +420: 9 of 10. Board 2 (top 2,
    // North-South vulnerable), +630 over +600: 2 scaled to 10, (2 + 1) x 6 / 2 - 1 = 8, and 0
    // scaled to 1 x 6 / 2 - 1 = 2.
    EXPECT_DOUBLE_EQ(pair("A1NS").PairIMPS, 9);
    EXPECT_DOUBLE_EQ(pair("B2NS").PairIMPS, 3 + 8);
    EXPECT_DOUBLE_EQ(pair("B1NS").PairIMPS, 9 + 2);
    EXPECT_DOUBLE_EQ(pair("C1NS").PairIMPS, 4);
}

TEST_F(Publish, AdjustedScoreInAGroupWithoutATop) {
    // No board has two counted results: the group top T is 0.
    open(SessionBuilder()
             .mitchell(2, 1)
             .group(1)
             .scoringType(1)
             .result(played(1, 1, 1, 1, 1, "N", "4 S", "="))
             .result({1, 2, 2, 2, 2, 2, "", "", "", "60%-40%"}));
    score();
    EXPECT_EQ(engine.topMax(1), 0);
    for (const char* key : {"A1NS", "A1EW", "A2NS", "A2EW"}) {
        EXPECT_DOUBLE_EQ(pair(key).PairIMPS, 0) << key;
        EXPECT_DOUBLE_EQ(pair(key).PairMaxImps, 0) << key;
        EXPECT_EQ(pair(key).NbrOfBoards, 1) << key;
    }
    for (const cBoardResult& result : engine.colBoardResults())
        EXPECT_EQ(result.Result, 0);
}

TEST_F(Publish, AdjustedScoresInImpGroups) {
    struct Case {
        int method;
        int averagePlus;
        const char* remarks;
        double ns, ew;
    };
    const Case cases[] = {
        {2, 3, "40%-60%", -3, 3}, {2, 3, "50%-60%", 0, 3}, {2, 2, "60%-40%", 2, -2},
        {2, 9, "60%-60%", 2, 2},  {3, 3, "60%-40%", 0, 0}, {4, 2, "40%-60%", 0, 0},
    };
    for (const Case& c : cases) {
        setting("IMPAveragePlus", c.averagePlus);
        open(SessionBuilder()
                 .mitchell(3, 1)
                 .group(1)
                 .scoringType(c.method)
                 .result(played(1, 1, 1, 1, 1, "N", "4 S", "="))
                 .result(played(1, 2, 1, 2, 2, "N", "4 S", "-1"))
                 .result({1, 3, 3, 1, 3, 3, "", "", "", c.remarks}));
        cPublish run(OpenSession.SessionDatabase);
        score(run);
        const auto context = testing::Message() << c.method << " " << c.remarks;
        EXPECT_DOUBLE_EQ(run.colPairs()["A3NS"].PairIMPS, c.ns) << context;
        EXPECT_DOUBLE_EQ(run.colPairs()["A3EW"].PairIMPS, c.ew) << context;
        EXPECT_EQ(run.colPairs()["A3NS"].NbrOfBoards, 1) << context;
        EXPECT_EQ(run.colBoardResults().back().Result, c.ew) << context;
    }
}

TEST_F(Publish, CrossImpsPerComparisonOrInTotal) {
    // +420, +170, -50: 6 and 10 IMPs from the top, 6 between the others.
    for (const int crossImpMethod : {0, 1}) {
        setting("CrossIMPMethod", crossImpMethod);
        open(SessionBuilder()
                 .mitchell(3, 1)
                 .group(1)
                 .scoringType(4)
                 .result(played(1, 1, 1, 1, 1, "N", "4 S", "="))
                 .result(played(1, 2, 1, 2, 2, "N", "2 S", "+2"))
                 .result(played(1, 3, 1, 3, 3, "N", "1 NT", "-1")));
        cPublish run(OpenSession.SessionDatabase);
        score(run);
        const double divisor = crossImpMethod == 1 ? 2 : 1;
        EXPECT_DOUBLE_EQ(run.colPairs()["A1NS"].PairIMPS, 16 / divisor) << crossImpMethod;
        EXPECT_DOUBLE_EQ(run.colPairs()["A2NS"].PairIMPS, 0) << crossImpMethod;
        EXPECT_DOUBLE_EQ(run.colPairs()["A3NS"].PairIMPS, -16 / divisor) << crossImpMethod;
        EXPECT_DOUBLE_EQ(run.colPairs()["A3EW"].PairIMPS, 16 / divisor) << crossImpMethod;
        EXPECT_DOUBLE_EQ(run.colBoardResults().front().Result, 16 / divisor) << crossImpMethod;
    }
}

TEST_F(Publish, DatumCorrectedForExtremeScores) {
    // Board 4, both vulnerable, ten results: -200, -100, -100, +170, +170, +600, +620 three
    // times, +650. Datum 300 without correction (3050 / 10 = 305, a whole 5 goes towards 0), 350
    // leaving out two at each end (2080 / 6), 320 with the ends weighted 0 (2600 / 8 = 325).
    struct Seat {
        const char* contract;
        const char* result;
    };
    const Seat seats[] = {{"2 S", "-2"}, {"2 S", "-1"}, {"2 S", "-1"}, {"2 S", "+2"},
                          {"2 S", "+2"}, {"3 NT", "="}, {"4 S", "="},  {"4 S", "="},
                          {"4 S", "="},  {"4 S", "+1"}};
    struct Case {
        int setting;
        std::array<double, 10> imps;
    };
    const Case cases[] = {
        {0, {-11, -9, -9, -4, -4, 7, 8, 8, 8, 8}},
        {1, {-11, -10, -10, -5, -5, 6, 7, 7, 7, 7}},
        {2, {-11, -9, -9, -4, -4, 7, 7, 7, 7, 8}},
        {7, {-11, -9, -9, -4, -4, 7, 8, 8, 8, 8}}, // an unknown setting corrects nothing
    };
    for (const Case& c : cases) {
        setting("IMPExtremeScores", c.setting);
        SessionBuilder builder;
        builder.mitchell(10, 1).group(1).scoringType(2);
        for (int t = 1; t <= 10; ++t)
            builder.result(played(1, t, 4, t, t, "N", seats[t - 1].contract, seats[t - 1].result));
        open(builder);
        cPublish run(OpenSession.SessionDatabase);
        score(run);
        for (int t = 1; t <= 10; ++t)
            EXPECT_DOUBLE_EQ(run.colPairs()[QStringLiteral("A%1NS").arg(t)].PairIMPS,
                             c.imps[size_t(t - 1)])
                << "setting " << c.setting << " table " << t;
    }
}

TEST_F(Publish, DatumOfExactlyMinusFiveGoesToZero) {
    // Board 2 (North-South vulnerable): 4 S doubled two down, -500; 4 H by East two down, +100;
    // 1 C doubled one over, +340. A tenth of three scores is 0.3: the lowest and the highest
    // count 0.7 each and the divisor is 2.4, so the datum is (-350 + 100 + 238) / 2.4 = -5
    // exactly, a whole number ending in 5, which goes towards zero: 0. Against 0 the three
    // scores are worth -11, 3 and 8 IMPs (against -10 it would be -10, 3 and 8).
    setting("IMPExtremeScores", 2);
    open(SessionBuilder()
             .mitchell(3, 1)
             .group(1)
             .scoringType(2)
             .result(played(1, 1, 2, 1, 1, "N", "4 S x", "-2"))
             .result(played(1, 2, 2, 2, 2, "E", "4 H", "-2"))
             .result(played(1, 3, 2, 3, 3, "N", "1 C x", "+1")));
    score();
    EXPECT_DOUBLE_EQ(pair("A1NS").PairIMPS, -11);
    EXPECT_DOUBLE_EQ(pair("A2NS").PairIMPS, 3);
    EXPECT_DOUBLE_EQ(pair("A3NS").PairIMPS, 8);
}

TEST_F(Publish, CrossImpBoardPlayedOnceScoresNothing) {
    // Board 1 played by pairs 1 only; board 2 (North-South vulnerable) at the two other tables,
    // 4 S made against one down: +620 against -100, 720 apart, 12 IMPs in one comparison.
    // Averaged per comparison, board 1 has none to divide by: a division by 0 is an error.
    for (const int method : {3, 4}) {
        for (const int crossImpMethod : {0, 1}) {
            setting("CrossIMPMethod", crossImpMethod);
            open(SessionBuilder()
                     .mitchell(3, 1)
                     .group(1)
                     .scoringType(method)
                     .result(played(1, 1, 1, 1, 1, "N", "4 S", "="))
                     .result(played(1, 2, 2, 2, 2, "N", "4 S", "="))
                     .result(played(1, 3, 2, 3, 3, "N", "4 S", "-1")));
            cPublish run(OpenSession.SessionDatabase);
            score(run);
            const auto context = testing::Message() << method << " " << crossImpMethod;
            for (const char* key : {"A1NS", "A1EW"}) {
                EXPECT_EQ(run.colPairs()[key].NbrOfBoards, 1) << context << key;
                EXPECT_EQ(run.colPairs()[key].PairIMPS, 0) << context << key;
            }
            EXPECT_EQ(run.colPairs()["A2NS"].PairIMPS, 12) << context;
            ASSERT_EQ(run.colBoardResults().size(), 6u) << context;
            EXPECT_EQ(run.colBoardResults()[0].Result, 0) << context;
            EXPECT_EQ(run.colBoardResults()[1].Result, 0) << context;
        }
    }
}

TEST_F(Publish, EqualMatchPointTotalsGoToTheFirstRegisteredPairInEveryRanking) {
    // Board 1, three played results (top 4) and adjusted scores "40%-50%": North-South pair 1
    // once (1.6 of 4), North-South pair 2 three times (4.8 of 12), exactly 40 per cent each.
    // Pair 1 sits at table 1 in round 1 and so comes first.
    const QString adjusted = QStringLiteral("40%-50%");
    open(SessionBuilder()
             .mitchell(5, 1)
             .group(1)
             .scoringType(1)
             .result(played(1, 3, 1, 3, 3, "N", "4 S", "="))
             .result(played(1, 4, 1, 4, 4, "N", "4 S", "-1"))
             .result(played(1, 5, 1, 5, 5, "N", "3 NT", "="))
             .result({1, 1, 1, 1, 1, 1, "", "", "", adjusted})
             .result({1, 2, 1, 1, 2, 2, "", "", "", adjusted})
             .result({1, 2, 2, 1, 2, 5, "", "", "", adjusted})
             .result({1, 2, 3, 1, 2, 4, "", "", "", adjusted}));
    score();
    EXPECT_DOUBLE_EQ(pair("A1NS").PairIMPS / pair("A1NS").PairMaxImps, 0.4);
    EXPECT_DOUBLE_EQ(pair("A2NS").PairIMPS / pair("A2NS").PairMaxImps, 0.4);

    // The app's ranking: +420 (4 of 4) and +400 (2 of 4) ahead of them, -50 (0) behind.
    engine.AddRankingToCollection(RunningSession.SectionTable[1].GUID);
    EXPECT_EQ(pair("A1NS").RankNumber, 3);
    EXPECT_EQ(pair("A2NS").RankNumber, 4);

    // The live-ranking page lists the North-South pairs in the same order.
    EXPECT_EQ(publishedNorthSouth().size(), 5);
}

TEST_F(Publish, NeubergTenthsReachTheTotalsAsTheyAre) {
    // Board 1 has five results (top 8, the group top): +450 beats four +420s, m 8 and 3 each.
    // Board 2 has three (top 4): +620, +620, +650. A tie and a loss give pairs 1 and 2 m 1,
    // scaled by (m + 1) x (8 / 2 + 1) / (4 / 2 + 1) - 1 = 7/3, 2.3 to the tenth (2.3 x 100 is
    // 229.99999999999997 as a double). Totals 10.3 and 5.3 of 16: 64.375 and 33.125 per cent.
    SessionBuilder builder;
    builder.mitchell(5, 1).group(1).scoringType(1);
    for (int t = 1; t <= 5; ++t)
        builder.result(played(1, t, 1, t, t, "N", "4 S", t == 1 ? "+1" : "="));
    for (int t = 1; t <= 3; ++t)
        builder.result(played(1, t, 2, t, t, "N", "4 S", t == 3 ? "+1" : "="));
    open(builder);
    score();
    engine.AddRankingToCollection(RunningSession.SectionTable[1].GUID);
    EXPECT_NEAR(pair("A1NS").PairIMPS, 10.3, 1e-12);
    EXPECT_NEAR(pair("A2NS").PairIMPS, 5.3, 1e-12);
    EXPECT_DOUBLE_EQ(pair("A1NS").PairScore, 64.375);
    EXPECT_DOUBLE_EQ(pair("A2NS").PairScore, 33.125);
}

TEST_F(Publish, TotalsApartBeyondEveryFloatingStepRankAlikeInEveryRanking) {
    // Cross-IMPs per comparison. Pairs 1 and 2 North-South each play one board of q + 1 results
    // for each q below, pair 1 on the odd boards and pair 2 on the even ones, always 4 S made
    // with an overtrick; c of the q others (pair 3) make 4 S exactly, 1 IMP each, and the rest
    // make the overtrick. So a pair's total is the sum of c / q. With Python's fractions:
    //   T1 = 3721670323554947865403 / 391069901726280536760 (9.516637069553454)
    //   T2 = T1 + 1 / 391069901726280536760,
    // the denominator being the product of the q. Comparing them multiplies each numerator by
    // the other denominator, about 2^138; as long doubles and as doubles they are one number.
    const int q[] = {5, 7, 8, 9, 11, 13, 17, 19, 23, 29, 31, 37, 41, 43, 47, 53};
    const int c1[] = {4, 5, 5, 5, 5, 11, 10, 13, 9, 14, 18, 31, 20, 21, 23, 26};
    const int c2[] = {2, 3, 4, 4, 6, 6, 8, 9, 22, 28, 15, 18, 28, 34, 36, 35};
    setting("CrossIMPMethod", 1);
    SessionBuilder builder;
    builder.mitchell(3, 1).group(1).scoringType(3);
    int board = 0;
    for (size_t j = 0; j < std::size(q); ++j) {
        for (const int player : {1, 2}) {
            ++board;
            const int exactly = player == 1 ? c1[j] : c2[j];
            for (int k = 0; k <= q[j]; ++k) {
                const bool overtrick = k == 0 || k > exactly;
                builder.result({1, k % 3 + 1, k / 3 + 1, board, k == 0 ? player : 3, 3, "N", "4 S",
                                overtrick ? "+1" : "="});
            }
        }
    }
    open(builder);
    score();
    ASSERT_EQ(pair("A1NS").NbrOfBoards, 16);
    ASSERT_EQ(pair("A1NS").PairIMPS, pair("A2NS").PairIMPS);

    engine.AddRankingToCollection(RunningSession.SectionTable[1].GUID);
    EXPECT_TRUE(pair("A1NS").ExactIMPS < pair("A2NS").ExactIMPS);
    EXPECT_EQ(pair("A2NS").RankNumber, 1);
    EXPECT_EQ(pair("A1NS").RankNumber, 2);
    EXPECT_EQ(pair("A3NS").RankNumber, 3);
    EXPECT_EQ(publishedNorthSouth(), QStringList({"A2NS", "A1NS", "A3NS"}));
    // The app's items carry the same ranks; pairs 3 have -(T1 + T2).
    QStringList items;
    for (const AppItem& item : engine.GetAppRankingsCollection(RunningSession.SectionTable[1].GUID))
        if (item.values()[2] == "NS")
            items << item.values().join(u'|');
    EXPECT_EQ(items, QStringList({"1|1|NS|2|9.5", "1|2|NS|1|9.5", "1|3|NS|3|-19.0"}));
}

TEST_F(Publish, PairFarBelowMinusTenThousandIsRankedLast) {
    // Board 2 (North-South vulnerable): 7 NT made, +2220, at 435 tables and 7 NT down 13, -1300,
    // at one: 3520 apart, 23 cross-IMPs against each of the others. The results come in from
    // the three tables round after round, pair t in round t.
    SessionBuilder builder;
    builder.mitchell(3, 1).group(1).scoringType(3);
    builder.result(played(1, 1, 2, 1, 1, "N", "7 NT", "-13"));
    for (int t = 2; t <= 436; ++t)
        builder.result({1, (t - 1) % 3 + 1, t, 2, t, t, "N", "7 NT", "="});
    open(builder);
    score();
    EXPECT_DOUBLE_EQ(pair("A1NS").PairIMPS, -23 * 435);
    engine.setScoreMethod(3);
    engine.AssignRankNumbers(1, "NS");
    EXPECT_EQ(pair("A1NS").RankNumber, 436);
    EXPECT_EQ(pair("A2NS").RankNumber, 1);
    EXPECT_EQ(pair("A436NS").RankNumber, 435);
}

// The IMPs of a score difference on the standard scale, kept here apart from the scoring code.
int scaleImps(int difference) {
    static const int largest[] = {10,   40,   80,   120,  160,  210,  260,  310,
                                  360,  420,  490,  590,  740,  890,  1090, 1290,
                                  1490, 1740, 1990, 2240, 2490, 2990, 3490, 3990};
    int imps = 0;
    while (imps < int(std::size(largest)) && largest[imps] < std::abs(difference))
        ++imps;
    return difference < 0 ? -imps : imps;
}

mpq_class fraction(long numerator, long denominator) {
    mpq_class value(numerator, denominator);
    value.canonicalize();
    return value;
}

TEST_F(Publish, CrossImpsPerComparisonRankAsAnExactOracleBeyond128Bits) {
    // Cross-IMPs per comparison on 24 boards played 12 to 90 times: a board's values are
    // divided by m, its results less one, and m runs over 2^6, 3^4, 5^2, 7^2 and the primes 11
    // to 89, whose product L, about 2^129, is the least common multiple of 11 to 89. Pairs 1
    // (and 2) North-South play every board with +110 (or +120), or the other way round; every
    // other result is by a pair of its own table. Against +70, +110 wins 1 IMP and +120 wins 2;
    // against the other scores of the board (+80, +90, +110, +140, -90, -110) they win the
    // same. Choosing how many +70 each board has, d, so that the d / m add up to 1 / L, pair 2
    // ends 1 / L (1.4e-39) above pair 1. The expected ranking is worked out here from the
    // North-South scores with exact fractions; ties go to the pair registered first.
    const long m[] = {11, 13, 17, 19, 23, 25, 29, 31, 37, 41, 43, 47,
                      49, 53, 59, 61, 64, 67, 71, 73, 79, 81, 83, 89};
    struct Play {
        const char* declarer;
        const char* contract;
        const char* result;
        int score; // North-South, the same at any vulnerability
    };
    const Play plus70{"N", "1 C", "=", 70}, plus110{"N", "2 S", "=", 110},
        plus120{"N", "2 NT", "=", 120};
    const Play others[] = {
        {"N", "1 S", "=", 80},   {"N", "1 NT", "=", 90},  plus110,
        {"N", "2 S", "+1", 140}, {"E", "1 NT", "=", -90}, {"E", "2 S", "=", -110}};

    // d by the Chinese remainder theorem: r = (L / m)^-1 modulo m makes the r / m add up to
    // 1 / L and a whole number K; m is taken from K of them.
    mpz_class product = 1;
    for (const long value : m)
        product *= value;
    ASSERT_GT(mpz_sizeinbase(product.get_mpz_t(), 2), 128u);
    std::vector<long> d;
    mpq_class fractions = 0;
    for (const long value : m) {
        const mpz_class rest = product / value;
        mpz_class inverse;
        mpz_invert(inverse.get_mpz_t(), rest.get_mpz_t(), mpz_class(value).get_mpz_t());
        d.push_back(inverse.get_si());
        fractions += fraction(inverse.get_si(), value);
    }
    const mpq_class target(1, product);
    for (size_t i = 0; fractions != target; ++i) {
        ASSERT_LT(i, d.size());
        if (d[i] > 0) {
            d[i] -= m[i];
            fractions -= 1;
        }
    }

    setting("CrossIMPMethod", 1);
    SessionBuilder builder;
    builder.mitchell(3, 1).group(1).scoringType(3);
    std::map<std::pair<int, QString>, mpq_class> expected; // pair number and direction
    for (size_t j = 0; j < std::size(m); ++j) {
        const int board = int(j) + 1;
        std::vector<Play> plays = {d[j] >= 0 ? plus110 : plus120, d[j] >= 0 ? plus120 : plus110};
        for (int k = 2; k <= m[j]; ++k)
            plays.push_back(k - 2 < std::abs(d[j]) ? plus70 : others[(k * 7 + board * 3) % 6]);
        for (size_t k = 0; k < plays.size(); ++k) {
            const Play& play = plays[k];
            const int pairNumber = int(k) + 1;
            builder.result({1, int(k) % 3 + 1, int(k) / 3 + 1, board, pairNumber, pairNumber,
                            play.declarer, play.contract, play.result});
            int imps = 0;
            for (const Play& other : plays)
                imps += scaleImps(play.score - other.score);
            expected[{pairNumber, "NS"}] += fraction(imps, m[j]);
            expected[{pairNumber, "EW"}] -= fraction(imps, m[j]);
        }
    }
    const auto total = [&](int pairNumber, const QString& direction) -> const mpq_class& {
        return expected[{pairNumber, direction}];
    };
    ASSERT_EQ(total(2, "NS") - total(1, "NS"), target);

    open(builder);
    score();
    engine.AddRankingToCollection(RunningSession.SectionTable[1].GUID);
    for (const QString direction : {"NS", "EW"}) {
        std::vector<const cPairInfo*> ranked;
        for (const cPairInfo& pair : engine.colPairs().items())
            if (pair.GroupDirection == direction)
                ranked.push_back(&pair);
        ASSERT_EQ(ranked.size(), 90u) << direction.toStdString();
        for (const cPairInfo* pair : ranked)
            EXPECT_NEAR(pair->PairIMPS, total(pair->PairID, direction).get_d(), 1e-9)
                << pair->Key.toStdString();
        std::stable_sort(ranked.begin(), ranked.end(), [&](const cPairInfo* a, const cPairInfo* b) {
            return total(a->PairID, direction) > total(b->PairID, direction);
        });
        QStringList wanted, got, keys;
        for (size_t i = 0; i < ranked.size(); ++i) {
            wanted << QStringLiteral("%1 %2").arg(i + 1).arg(ranked[i]->Key);
            got << QStringLiteral("%1 %2").arg(ranked[i]->RankNumber).arg(ranked[i]->Key);
            keys << ranked[i]->Key;
        }
        EXPECT_EQ(got, wanted) << direction.toStdString();
        if (direction == "NS") {
            EXPECT_EQ(publishedNorthSouth(), keys);
        }
    }
    // Pair 2 ahead of pair 1, next to each other (first and second); pairs 3 and 4, equal, in
    // the order they were registered.
    const auto rankOf = [&](int pairNumber) {
        for (const cPairInfo& pair : engine.colPairs().items())
            if (pair.PairID == pairNumber && pair.GroupDirection == "NS")
                return int(pair.RankNumber);
        return 0;
    };
    EXPECT_EQ(rankOf(2) + 1, rankOf(1));
    EXPECT_EQ(total(3, "NS"), total(4, "NS"));
    EXPECT_EQ(rankOf(3) + 1, rankOf(4));
}

// North-South pairs of group 1, keyed 0, 1, 2 ... in this order, each with the board values
// given (numerator and denominator), added up in the order given.
using BoardValues = std::vector<std::pair<long long, long long>>;
void addPairs(cPublish& engine, const std::vector<BoardValues>& pairs) {
    for (size_t i = 0; i < pairs.size(); ++i) {
        cPairInfo info;
        info.Key = QString::number(i);
        info.GroupId = 1;
        info.GroupDirection = "NS";
        for (const auto& [numerator, denominator] : pairs[i])
            AddToPairTotal(info, ExactScore(numerator, denominator));
        engine.colPairs().add(info);
    }
}

QString ranks(const cPublish& engine) {
    QString ranked;
    for (const cPairInfo& pair : engine.colPairs().items())
        ranked += QString::number(pair.RankNumber);
    return ranked;
}

QString listed(const cPublish& engine) {
    QString keys;
    for (const cPairInfo& pair :
         SortItemCollection(engine.colPairs().items(), "PairScore", true, false))
        keys += pair.Key;
    return keys;
}

TEST(AssignRankNumbers, TiesKeepCollectionOrderAndEveryScoreIsRanked) {
    db::Database none;
    cPublish engine(none);
    engine.setScoreMethod(2);
    addPairs(engine, {{{55, 1}}, {{60, 1}}, {{55, 1}}, {{-10000, 1}}, {{-9999, 1}}});
    engine.AssignRankNumbers(1, "NS");
    const int16_t ranks[] = {2, 1, 3, 5, 4};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(engine.colPairs().items()[size_t(i)].RankNumber, ranks[i]) << i;

    engine.setScoreMethod(1);
    AddToPairTotal(engine.colPairs().items()[0], ExactScore(123 - 55));
    engine.colPairs().items()[0].PairMaxImps = 240;
    engine.AssignRankNumbers(1, "NS");
    EXPECT_DOUBLE_EQ(engine.colPairs().items()[0].PairScore, 51.25);
    EXPECT_DOUBLE_EQ(engine.colPairs().items()[1].PairScore, 0);
}

TEST(Ranking, ScoresApartOnlyByRoundingTieAlikeInEveryRanking) {
    // The same cross-IMPs averaged over the comparisons of three boards, added up in three
    // orders (as doubles 0.1 + 0.2 + 0.3 and 0.3 + 0.2 + 0.1 differ in their last bits), and a
    // total a thousandth above them.
    db::Database none;
    cPublish engine(none);
    engine.setScoreMethod(3);
    const BoardValues boards = {{1, 10}, {2, 10}, {3, 10}};
    addPairs(engine, {boards,
                      {boards[2], boards[1], boards[0]},
                      {boards[1], boards[2], boards[0]},
                      {{601, 1000}}});
    engine.AssignRankNumbers(1, "NS");
    EXPECT_EQ(ranks(engine), "2341");
    EXPECT_EQ(listed(engine), "3012");
}

TEST(Ranking, TiesReachedThroughSumsBeyond128BitsKeepTheCollectionOrder) {
    // 1 / q on a board for each prime q from 2 to 127, then (q - 1) / q on another: 31 in the
    // end, with sums of up to 163 bits on the way; the same boards in the opposite order, and
    // 31 on one board, tie with it. 30.5 is behind them.
    const long long primes[] = {2,  3,  5,  7,  11, 13, 17, 19, 23, 29,  31,  37,  41,  43,  47, 53,
                                59, 61, 67, 71, 73, 79, 83, 89, 97, 101, 103, 107, 109, 113, 127};
    BoardValues upwards;
    for (const long long q : primes)
        upwards.push_back({1, q});
    for (const long long q : primes)
        upwards.push_back({q - 1, q});
    const BoardValues downwards(upwards.rbegin(), upwards.rend());
    db::Database none;
    cPublish engine(none);
    engine.setScoreMethod(4);
    addPairs(engine, {upwards, {{61, 2}}, downwards, {{31, 1}}});
    engine.AssignRankNumbers(1, "NS");
    EXPECT_EQ(ranks(engine), "1423");
    EXPECT_EQ(listed(engine), "0231");
    EXPECT_EQ(engine.colPairs().items()[2].PairScore, 31);
}

TEST(Ranking, TotalsABillionthApartAreRankedByTheirExactValues) {
    // Cross-IMPs averaged per comparison on six boards of 20, 24, 26, 28, 30 and 32 results:
    // divided by 19, 23, 25, 27, 29 and 31. Pair 0's IMPs against the others: 58, 70, 76, 82,
    // 88 and 94; pair 1's: 28, 84, 77, 83, 98 and 111, which is 1 / 265182525 (3.8e-9) more in
    // all, about a fifth of a billionth of the totals (18.24); pair 2 has pair 1's values in
    // the opposite order, exactly as much.
    const long long divisors[] = {19, 23, 25, 27, 29, 31};
    const long long lower[] = {58, 70, 76, 82, 88, 94};
    const long long higher[] = {28, 84, 77, 83, 98, 111};
    // Over the common denominator, in whole numbers.
    long long common = 1;
    for (const long long d : divisors)
        common *= d;
    long long lowerTotal = 0, higherTotal = 0;
    BoardValues pair0, pair1, pair2;
    for (size_t i = 0; i < 6; ++i) {
        lowerTotal += lower[i] * (common / divisors[i]);
        higherTotal += higher[i] * (common / divisors[i]);
        pair0.push_back({lower[i], divisors[i]});
        pair1.push_back({higher[i], divisors[i]});
        pair2.insert(pair2.begin(), {higher[i], divisors[i]});
    }
    ASSERT_EQ(common, 265182525);
    ASSERT_EQ(higherTotal - lowerTotal, 1);

    db::Database none;
    cPublish engine(none);
    engine.setScoreMethod(3);
    addPairs(engine, {pair0, pair1, pair2});
    engine.AssignRankNumbers(1, "NS");
    EXPECT_EQ(ranks(engine), "312");
    EXPECT_EQ(listed(engine), "120");
    EXPECT_NEAR(engine.colPairs().items()[1].PairScore, double(higherTotal) / double(common),
                1e-12);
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
