// The movement queries on textbook movements. In the builder's Mitchell both pairs of table t
// are numbered t: the north-south pair stays, the east-west pair starts there and moves up one
// table a round. In its Howell for four tables (pairs 1 to 8, pair 8 stationary north-south at
// table 1) round 1 seats 8-1, 2-7, 3-6 and 4-5 at tables 1 to 4, and round 3 seats 8-3, 4-2,
// 5-1 and 6-7.

#include "database/MovementCorrections.h"
#include "session/EffectiveSettings.h"
#include "session/ProvisioningFixture.h"
#include "support/ErrorNumber.h"

#include <gtest/gtest.h>

using namespace tally;
using namespace tally::db;
using tmtest::SessionBuilder;

namespace {

class MovementQueries : public tmtest::Provisioning {
protected:
    static int16_t pairAt(Database& db, int section, int table, int round, const char* field) {
        return db
            .lookup(QStringLiteral(R"(SELECT "%1" FROM "RoundData" WHERE "Section"=? AND
                                      "Table"=? AND "Round"=?)")
                        .arg(QLatin1String(field)),
                    {section, table, round})
            .toInt16();
    }
};

const SectionId A(1);
const SectionId B(2);

} // namespace

TEST_F(MovementQueries, MitchellTablesStartWithTheirOwnPairsWhereverRoundOneFindsThem) {
    // A scoring program may list round 1 after the east-west pairs have already moved some
    // tables. The movement correction records that move from round 1; the starting pairs and
    // the first seatings undo it, wrapping round the section's tables.
    const struct {
        int roundsLater; // round 1 is the built movement's round 1 + roundsLater
        int move;        // the east-west move before play that the correction finds
    } cases[] = {{0, 0}, {1, 1}, {4, -1}, {2, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.roundsLater);
        Database& db = session(SessionBuilder().mitchell(5));
        db.execute(R"(UPDATE "RoundData" SET "Round"="Round"+100)");
        db.execute(R"(UPDATE "RoundData" SET "Round"=("Round"-101+5-?)%5+1)", {c.roundsLater});
        {
            tmtest::ProvisioningServicesInstalled services;
            CalculateEWMoveBeforePlay();
        }
        LoadSectionTable();
        ASSERT_EQ(db.lookup(R"(SELECT "EWMoveBeforePlay" FROM "Section")").toInt32(), c.move);

        for (int16_t table = 1; table <= 5; ++table)
            EXPECT_EQ(GetFirstPairsAtTable(A, table), (StartingPairs{table, table}))
                << "table " << table;
        for (const auto& [table, round] : {std::pair{3, 3}, std::pair{1, 5}, std::pair{5, 2}}) {
            const int16_t eastWest = pairAt(db, 1, table, round, "EWPair");
            EXPECT_EQ(FirstSeatingOfPair(A, table, round, "E"),
                      (PairSeating{A, eastWest, "EW", "E"}));
            EXPECT_EQ(FirstSeatingOfPair(A, table, round, "W"),
                      (PairSeating{A, eastWest, "EW", "W"}));
            EXPECT_EQ(FirstSeatingOfPair(A, table, round, "S"),
                      (PairSeating{A, int16_t(table), "NS", "S"}));
        }
    }
    EXPECT_EQ(errorLog(), QString());
}

TEST_F(MovementQueries, ATableWithoutPairsInTheFirstPlayedRoundIsIdle) {
    Database& db = session(SessionBuilder().mitchell(3));
    db.execute(R"(UPDATE "RoundData" SET "NSPair"=0, "EWPair"=0 WHERE "Table"=2 AND "Round"=1)");
    EXPECT_EQ(GetFirstPairsAtTable(A, 2), (StartingPairs{IdleTablePair, IdleTablePair}));
    EXPECT_EQ(GetFirstPairsAtTable(A, 3), (StartingPairs{3, 3}));

    // Nobody plays rounds 1 and 2: round 3 is the first, where east-west pair 3 has moved on
    // two tables to table 2.
    db.execute(R"(UPDATE "RoundData" SET "NSPair"=0, "EWPair"=0 WHERE "Round"<=2)");
    EXPECT_EQ(GetFirstPairsAtTable(A, 2), (StartingPairs{2, 3}));
    EXPECT_EQ(GetFirstPairsAtTable(A, 9), StartingPairs{}); // a table without rounds
}

TEST_F(MovementQueries, ThePhantomPairStartsNowhere) {
    // Seven pairs in a Howell for eight: the stationary pair 8 is the phantom, so pair 1 sits
    // out the first round at table 1.
    const struct {
        bool ewReturnHome;
        StartingPairs table1;
        StartingPairs table2;
    } cases[] = {{false, {0, 1}, {2, 7}}, {true, {0, 0}, {2, 2}}};
    for (const auto& c : cases) {
        Database& db = session(SessionBuilder().howell(4).missingPair(8));
        setSessionField(db, "EWReturnHome", c.ewReturnHome);
        EXPECT_EQ(GetFirstPairsAtTable(A, 1), c.table1);
        EXPECT_EQ(GetFirstPairsAtTable(A, 2), c.table2);
    }
}

TEST_F(MovementQueries, AOneWinnerPairIsFoundWhereverItStarted) {
    session(SessionBuilder().howell(4));
    LoadSectionTable();
    const struct {
        int table;
        QString seat;
        PairSeating first;
    } cases[] = {
        {4, "W", {A, 2, "EW", "W"}}, // pair 7 started east-west at table 2
        {4, "S", {A, 3, "EW", "W"}}, // pair 6, at table 3: the second seat is West
        {4, "N", {A, 3, "EW", "E"}}, {2, "E", {A, 2, "NS", "N"}}, // pair 2 started north-south
        {3, "E", {A, 1, "EW", "E"}}, // pair 1 against the stationary pair
        {1, "S", {A, 1, "NS", "S"}}, // the stationary pair 8
    };
    for (const auto& c : cases)
        EXPECT_EQ(FirstSeatingOfPair(A, int16_t(c.table), 3, c.seat), c.first)
            << "table " << c.table << " seat " << c.seat.toStdString();
    EXPECT_EQ(errorLog(), QString());
}

TEST_F(MovementQueries, SeatingsNotFoundOrFailedLeaveOneErrorLogLine) {
    Database& db = session(SessionBuilder().mitchell(3));
    LoadSectionTable();
    EXPECT_EQ(FirstSeatingOfPair(A, 9, 3, "N"), PairSeating{});
    EXPECT_TRUE(errorLog().contains("ETID=FirstSeatingOfPair; Section=1; Table=9; Round=3; "
                                    "Direction=N; ErrNr=0; ErrDesc=\r\n"));

    // The failure comes after the pair's first table was found: that much is returned, and the
    // line names the pair's first round.
    db.execute(R"(UPDATE "Section" SET "EWMoveBeforePlay"=NULL)");
    EXPECT_EQ(FirstSeatingOfPair(A, 3, 2, "E"), (PairSeating{SectionId(), 2, "EW", ""}));
    EXPECT_TRUE(errorLog().contains("ETID=FirstSeatingOfPair; Section=1; Table=3; Round=1; "
                                    "Direction=E; ErrNr=94; ErrDesc=Invalid use of Null: "
                                    "EWMoveBeforePlay\r\n"));

    // A movement row of a section beyond the section table.
    db.execute(R"(INSERT INTO "RoundData" ("Section", "Table", "Round", "NSPair", "EWPair")
                  VALUES (80, 1, 1, 1, 2))");
    EXPECT_EQ(GetStartSeatingOfTeamPair(SectionId(80), 1, 1, "N"), PairSeating{});
    EXPECT_TRUE(errorLog().contains("ETID=GetStartSeatingOfTeamPair; Section=80; Table=1; "
                                    "Round=1; Direction=N; ErrNr=9; ErrDesc="));
    EXPECT_EQ(errorLog().count("\r\n"), 3);

    // A seat without a pair is no failure.
    db.execute(R"(UPDATE "RoundData" SET "EWPair"=0 WHERE "Table"=1 AND "Round"=2)");
    EXPECT_EQ(GetStartSeatingOfTeamPair(A, 1, 2, "E"), PairSeating{});
    EXPECT_EQ(errorLog().count("\r\n"), 3);
}

TEST_F(MovementQueries, ATeamPairStartsWhereItsTeamSitsNorthSouth) {
    // Two three-table sections of one session, each team k with its north-south pair in one
    // section and its east-west pair in the other: section A seats teams 1-3 north-south
    // against 4-6, section B teams 4-6 against 1-3.
    Database& db = session(SessionBuilder().mitchell(3).mitchell(3));
    db.execute(R"(UPDATE "RoundData" SET "EWPair"="EWPair"+3 WHERE "Section"=1)");
    db.execute(R"(UPDATE "RoundData" SET "NSPair"="NSPair"+3 WHERE "Section"=2)");
    LoadSectionTable();
    ASSERT_EQ(pairAt(db, 2, 2, 2, "EWPair"), 1); // team 1's east-west pair, moved up a table

    EXPECT_EQ(GetStartSeatingOfTeamPair(B, 2, 2, "E"), PairSeating{}); // not within section B
    setSessionField(db, "PairsMoveAcrossField", true);
    EXPECT_EQ(GetStartSeatingOfTeamPair(B, 2, 2, "E"), (PairSeating{A, 1, "", "E"}));
    EXPECT_EQ(GetStartSeatingOfTeamPair(B, 2, 2, "N"), (PairSeating{B, 2, "", "N"}));
    EXPECT_EQ(GetStartSeatingOfTeamPair(B, 2, 0, "W"), (PairSeating{B, 2, "", "W"}));

    // Nobody plays round 1: the teams are found where round 2 seats them.
    db.execute(R"(UPDATE "RoundData" SET "NSPair"=0, "EWPair"=0 WHERE "Round"=1)");
    EXPECT_EQ(GetStartSeatingOfTeamPair(A, 3, 3, "W"), (PairSeating{B, 1, "", "W"})); // team 4
    EXPECT_EQ(errorLog(), QString());
}

TEST_F(MovementQueries, TheFirstRoundIsTheFirstInWhichAPairPlays) {
    Database& db = session(SessionBuilder().mitchell(3).mitchell(3));
    const QString guid = db.lookup(R"(SELECT "GUID" FROM "Session")").toText();
    EXPECT_EQ(GetFirstRound(guid, SectionId()), 1);

    db.execute(R"(UPDATE "RoundData" SET "NSPair"=0, "EWPair"=0 WHERE "Round"=1)");
    db.execute(R"(UPDATE "RoundData" SET "NSPair"=0, "EWPair"=0 WHERE "Round"=2 AND "Section"=2)");
    db.execute(
        R"(UPDATE "RoundData" SET "EWPair"=0 WHERE "Round"=2 AND "Section"=1 AND "Table"=1)");
    EXPECT_EQ(GetFirstRound(guid, SectionId()), 2);
    EXPECT_EQ(GetFirstRound(guid.toLower(), SectionId()), 2); // identities compare as text does
    EXPECT_EQ(GetFirstRound(guid, B), 3);
    EXPECT_EQ(GetFirstRound("{00000000-0000-0000-0000-000000000000}", SectionId()), 0);
}
