#include "database/MovementCorrections.h"

#include "SessionDatabaseFixture.h"
#include "database/SessionSchema.h"
#include "platform/SettingsStore.h"

#include <QFile>
#include <QRegularExpression>

using namespace tally;
using namespace tally::db;
using tmtest::SessionBuilder;

namespace {

class MovementCorrections : public tmtest::SessionDatabaseTest {
protected:
    Database& session(const SessionBuilder& builder) {
        Database& db = useSession(builder);
        UpgradeSessionDatabase();
        return db;
    }

    static void seat(Database& db, int section, int table, int round, int ns, int ew) {
        db.execute(R"(UPDATE "RoundData" SET "NSPair"=?, "EWPair"=?
                      WHERE "Section"=? AND "Table"=? AND "Round"=?)",
                   {ns, ew, section, table, round});
    }

    // Round 1 of a section of `tables` tables: the east-west pairs come from three tables
    // lower (8, 9, 10, 1, ... for ten tables); the north-south pairs sit at their own table
    // numbers from table `firstOwn` on, and before it at table + 100.
    static void shiftedRoundOne(Database& db, int section, int tables, int firstOwn) {
        for (int table = 1; table <= tables; ++table)
            seat(db, section, table, 1, table >= firstOwn ? table : table + 100,
                 (table + tables - 4) % tables + 1);
    }

    static QVariant ewMove(Database& db, int section) {
        return db.lookup(R"(SELECT "EWMoveBeforePlay" FROM "Section" WHERE "ID"=?)", {section})
            .variant();
    }

    static QString roundOneRow(Database& db, int section, int table) {
        return db
            .lookup(R"(SELECT "NSPair" || '/' || "EWPair" FROM "RoundData"
                       WHERE "Section"=? AND "Table"=? AND "Round"=1)",
                    {section, table})
            .toText();
    }
};

} // namespace

TEST_F(MovementCorrections, EastWestMoveIsTheMostFrequentRoundOneOffset) {
    // Ten tables: offsets -7 three times and 3 seven times; EW pair 8 also plays NS.
    Database& db = session(SessionBuilder().mitchell(10).mitchell(10).mitchell(10).mitchell(13));
    shiftedRoundOne(db, 1, 10, 1);
    // The same, with the east-west pairs numbered 11 to 20: no move is stored.
    shiftedRoundOne(db, 2, 10, 1);
    db.execute(R"(UPDATE "RoundData" SET "EWPair"="EWPair"+10 WHERE "Section"=2)");
    // Exactly 70 % of the north-south pairs at their own tables is enough, 69 % is not.
    shiftedRoundOne(db, 3, 10, 4);
    shiftedRoundOne(db, 4, 13, 5);

    CalculateEWMoveBeforePlay();
    EXPECT_EQ(ewMove(db, 1).toInt(), 3);
    EXPECT_EQ(ewMove(db, 2).toInt(), 0);
    EXPECT_EQ(ewMove(db, 3).toInt(), 3);
    EXPECT_EQ(ewMove(db, 4).toInt(), 0);
    EXPECT_EQ(tmtest::logText("ErrLog.log"), "");
}

TEST_F(MovementCorrections, EastWestMoveOfEquallyFrequentOffsetsIsTheLowest) {
    // North-south pairs at their own tables; the east-west pair of table t is t - offset.
    const struct {
        std::vector<int> offsets; // by table, from table 1
        int move;
    } cases[] = {
        {{-2, -2, -2, -2, -2, 3, 3, 3, 3, 3}, -2},
        {{-1, -1, -1, -1, -1, -4, -4, -4, -4, -4}, -4}, // the lower one, though met later
        {{-1, -3, -1, -3, -1, -3, -1, -3, -1, -3}, -3},
        {{-1, -1, -1, -3, -3, -3, -3, -5, -5, -5}, -3}, // the most frequent above all
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.move);
        Database& db = session(SessionBuilder().mitchell(10));
        for (int table = 1; table <= 10; ++table)
            seat(db, 1, table, 1, table, table - c.offsets[size_t(table - 1)]);
        CalculateEWMoveBeforePlay();
        EXPECT_EQ(ewMove(db, 1).toInt(), c.move);
        db.close();
        QFile::remove(tmtest::tempRoot() + "/session.tsd");
    }
}

TEST_F(MovementCorrections, EastWestMoveLeavesOneWinnerAndEmptySections) {
    Database& db = session(SessionBuilder().mitchell(10).mitchell(10).howell(4));
    shiftedRoundOne(db, 1, 10, 1);
    shiftedRoundOne(db, 2, 10, 1);
    sections.oneWinner = {1, 3};
    db.execute(R"(UPDATE "Section" SET "EWMoveBeforePlay"=NULL WHERE "ID"=2)");

    CalculateEWMoveBeforePlay();
    EXPECT_EQ(ewMove(db, 1).toInt(), 0); // one winner
    EXPECT_TRUE(ewMove(db, 2).isNull()); // nothing stored: left so
    EXPECT_EQ(ewMove(db, 3).toInt(), 0);
}

TEST_F(MovementCorrections, EastWestMoveGoesOnPastASectionItCannotWorkOut) {
    Database& db = session(SessionBuilder().mitchell(10).mitchell(10).mitchell(10));
    db.execute(R"(DELETE FROM "RoundData" WHERE "Section"=1 AND "Round"=1)");
    shiftedRoundOne(db, 2, 10, 1);
    seat(db, 2, 1, 1, 5000, 1); // an offset of 4999
    shiftedRoundOne(db, 3, 10, 1);

    CalculateEWMoveBeforePlay();
    EXPECT_EQ(ewMove(db, 1).toInt(), 0);
    EXPECT_EQ(ewMove(db, 2).toInt(), 0);
    EXPECT_EQ(ewMove(db, 3).toInt(), 3);
    const QString log = tmtest::logText("ErrLog.log");
    // Each line in its fixed form, the section after the description.
    const QRegularExpression line(
        R"(Proc=CalculateEWMoveBeforePlay; ErrNr=(\d+); ErrDesc=[^\r]* \(section (\d)\)\r\n)");
    QStringList failures;
    for (auto match = line.globalMatch(log); match.hasNext();) {
        const auto found = match.next();
        failures << found.captured(2) + ":" + found.captured(1);
    }
    EXPECT_EQ(failures, QStringList({"1:11", "2:9"}));
    EXPECT_EQ(log.count("\r\n"), 2);
}

TEST_F(MovementCorrections, SitoutOfATwoWinnerSectionIsLookedForNorthSouthFirst) {
    // Five tables, two rounds. Section A: EW pair 5 sits out in round 1 and plays round 2.
    // Section B: NS pair 5 sits out while EW pair 5 does too: the NS side is found first.
    // Section C: no empty table in round 1.
    Database& db = session(SessionBuilder().mitchell(5, 2, 2).mitchell(5, 2, 2).mitchell(5));
    for (const int section : {1, 2}) {
        seat(db, section, 5, 1, 0, 0);
        seat(db, section, 5, 2, 0, 0);
    }
    seat(db, 1, 1, 2, 1, 5);
    seat(db, 1, 2, 2, 2, 1);
    seat(db, 1, 3, 2, 3, 2);
    seat(db, 1, 4, 2, 4, 3);
    seat(db, 2, 1, 2, 5, 5);
    seat(db, 2, 2, 2, 1, 1);

    AnalyseSitouts();
    EXPECT_EQ(roundOneRow(db, 1, 5), "0/5");
    EXPECT_EQ(roundOneRow(db, 2, 5), "5/0");
    const QString log = tmtest::logText("TMProLog.log");
    EXPECT_TRUE(log.contains("Sitout analysis for section A: 2 winners, pair EW -> 5\r\n"));
    EXPECT_TRUE(log.contains("Sitout analysis for section B: 2 winners, pair NS -> 5\r\n"));
    EXPECT_TRUE(log.contains("Sitout analysis for section C: no sitout found\r\n"));
}

TEST_F(MovementCorrections, SitoutOfAOneWinnerSectionIsTheLowestPairMissingFromRoundOne) {
    // Howell of four tables: table 2 of round 1 seats NS 2 against EW 7.
    const struct {
        bool pairTwoInRoundTwo;
        QString row;
        QString log;
    } cases[] = {{true, "2/0", "1 winner, pair NS -> 2"}, {false, "7/0", "1 winner, pair NS -> 7"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row.toStdString());
        OpenSession.SessionDatabase.close();
        QFile::remove(tmtest::tempRoot() + "/session.tsd");
        QFile::remove(GetLogFileLocation() + "/TMProLog.log");
        Database& db = session(SessionBuilder().howell(4));
        sections.oneWinner = {1};
        ASSERT_EQ(roundOneRow(db, 1, 2), "2/7");
        seat(db, 1, 2, 1, 0, 0);
        if (!c.pairTwoInRoundTwo) {
            db.execute(R"(UPDATE "RoundData" SET "NSPair"=0 WHERE "Round"=2 AND "NSPair"=2)");
            db.execute(R"(UPDATE "RoundData" SET "EWPair"=0 WHERE "Round"=2 AND "EWPair"=2)");
        }
        AnalyseSitouts();
        EXPECT_EQ(roundOneRow(db, 1, 2), c.row);
        EXPECT_TRUE(tmtest::logText("TMProLog.log")
                        .contains("Sitout analysis for section A: " + c.log + "\r\n"));
    }
}

TEST_F(MovementCorrections, SitoutAnalysisGoesOnPastASectionWithoutUsableRounds) {
    // Section A plays one round only; section B has no row with both pairs in round 2.
    Database& db = session(SessionBuilder().mitchell(5, 2, 1).mitchell(5, 2, 2).mitchell(5, 2, 2));
    seat(db, 1, 5, 1, 0, 0);
    seat(db, 2, 5, 1, 0, 0);
    db.execute(R"(UPDATE "RoundData" SET "EWPair"=0 WHERE "Section"=2 AND "Round"=2)");
    seat(db, 3, 5, 1, 0, 0);

    AnalyseSitouts();
    const QString log = tmtest::logText("TMProLog.log");
    EXPECT_TRUE(log.contains("Sitout analysis for section A: 2 winners, no sitout found\r\n"));
    EXPECT_TRUE(log.contains("Sitout analysis for section B: 2 winners, no sitout found\r\n"));
    EXPECT_TRUE(log.contains("Sitout analysis for section C: 2 winners, pair NS -> 5\r\n"));
    EXPECT_EQ(roundOneRow(db, 1, 5), "0/0");
}

TEST_F(MovementCorrections, ReceivedResultsCountOnlyAtThisComputersTables) {
    Database& db = session(SessionBuilder().mitchell(3).servedBy(1).mitchell(3).servedBy(3));
    EXPECT_FALSE(HasReceivedResults());
    tmtest::addResult(db, {1, 2, 1, 1, "", "", true}); // an erasure counts too

    const struct {
        const char* mode;
        int16_t client;
        bool expected;
    } cases[] = {{"0", 0, true}, {"1", 1, true}, {"1", 3, false}, {"1", 0, false}};
    for (const auto& c : cases) {
        SettingsStore::save("WTCP", "Settings", "Programmode", c.mode);
        OpenSession.ThisClientID = c.client;
        EXPECT_EQ(HasReceivedResults(), c.expected) << c.mode << " " << c.client;
    }
}

TEST(ResultTests, ContractLevelsAndAdjustedScores) {
    for (const char* valid : {"PASS", "1 C", "3 NT x", "7 S", "7 NT xx"})
        EXPECT_TRUE(IsValidContractLevel(valid)) << valid;
    for (const char* invalid : {"pass", "Pass", "8 H", "0 C", "", "NT", "-1 S"})
        EXPECT_FALSE(IsValidContractLevel(invalid)) << invalid;

    for (const char* remark : {"40%-40%", "40%-50%", "40%-60%", "50%-40%", "50%-50%", "50%-60%",
                               "60%-40%", "60%-50%", "60%-60%"})
        EXPECT_TRUE(IsAdjustedScoreResult("", remark)) << remark;
    EXPECT_FALSE(IsAdjustedScoreResult("3 NT", "50%-50%"));
    EXPECT_FALSE(IsAdjustedScoreResult("", "Not played"));
    EXPECT_FALSE(IsAdjustedScoreResult("", "70%-30%"));
    EXPECT_FALSE(IsAdjustedScoreResult("", ""));
}
