/*
 * Runs CheckSuspiciousContracts on a session database and compares the SuspiciousContract column
 * afterwards. A test builds results, open() stores them with any earlier flags, the run clears and
 * sets flags, and flags() reads the whole column back by result ID. IDs follow the order of the
 * result() calls, from 1, and the expected maps rely on that. A stored 2 marks a validated result,
 * which a run neither resets nor compares with others. The argument is a board number, with 0 for
 * all boards.
 */
#include "scoring/SuspiciousContractRun.h"

#include "database/SavedQueries.h"
#include "platform/SettingsStore.h"
#include "platform/db/DaoError.h"
#include "session/ProvisioningFixture.h"

#include <QMap>
#include <gtest/gtest.h>

using namespace tally;
using tmtest::BuiltResult;
using tmtest::SessionBuilder;

namespace {

using Flags = QMap<int, int>; // result ID -> SuspiciousContract

class SuspiciousContractRun : public ::testing::Test, public tmtest::SessionFixture {
protected:
    // Only the trick sum rule starts switched on; a test of the double dummy rule has to switch
    // that one on itself.
    void SetUp() override {
        setting("SuspiciousContractTricksCheck", "yes");
        setting("SuspiciousContractsDDCheck", "no");
    }

    static void setting(const QString& key, const QString& value) {
        SettingsStore::save(kSettingsApp, "Settings", key, value);
    }

    // Opens the session as the program does; `flags` are set before, and IDs changed by `ids`.
    void open(const SessionBuilder& builder, const Flags& flags = {},
              const QMap<int, int>& ids = {}) {
        db::Database& db = session(builder);
        // IDs change before the flags are set, so `flags` has to name a result by its new ID.
        for (auto id = ids.begin(); id != ids.end(); ++id)
            db.execute(R"(UPDATE "ReceivedData" SET "ID"=? WHERE "ID"=?)", {id.value(), id.key()});
        for (auto flag = flags.begin(); flag != flags.end(); ++flag)
            db.execute(R"(UPDATE "ReceivedData" SET "SuspiciousContract"=? WHERE "ID"=?)",
                       {flag.value(), flag.key()});
        LoadSectionTable();
        CreateScoreUploadQueries();
    }

    // The board's trick counts for every seat and strain, `north` for North's spades.
    static void handEvaluation(int section, int board, int northSouth, int eastWest) {
        QStringList names = {R"("Section")", R"("Board")"};
        db::Params values = {section, board};
        for (const char* seat : {"North", "East", "South", "West"})
            for (const char* strain : {"Spades", "Hearts", "Diamonds", "Clubs", "Notrump"}) {
                // Names and values grow in step because the placeholders are positional: 2 keys
                // and 4 x 5 counts make 22 of each.
                names << QStringLiteral(R"("%1%2")").arg(seat, strain);
                values << (seat[0] == 'N' || seat[0] == 'S' ? northSouth : eastWest);
            }
        QStringList marks;
        for (int i = 0; i < names.size(); ++i)
            marks << "?";
        // Writes to the open session's database, so open() has to come first.
        OpenSession.SessionDatabase.execute(
            QStringLiteral(R"(INSERT INTO "HandEvaluation" (%1) VALUES (%2))")
                .arg(names.join(','), marks.join(',')),
            values);
    }

    static Flags flags() {
        Flags found;
        db::Recordset rows = OpenSession.SessionDatabase.openForwardOnly(
            R"(SELECT "ID", "SuspiciousContract" FROM "ReceivedData" ORDER BY "ID")");
        // The ID is read as 32 bits, since 40000 does not fit in a signed 16-bit number.
        for (; !rows.eof(); rows.moveNext())
            found[rows[0].toInt32()] = rows[1].toInt16();
        return found;
    }
};

// A result of `section` at table `table` (round 1).
BuiltResult at(int section, int table, int board, const char* declarer, const char* contract,
               const char* result, const char* remarks = "") {
    return {section, table, 1, board, table, table, declarer, contract, result, QString(remarks)};
}

// Two groups: section 1 (group 1) and section 2 (group 2), four tables each.
SessionBuilder twoGroups() {
    SessionBuilder builder;
    builder.mitchell(4, 1).group(1).mitchell(4, 1).group(2);
    return builder;
}

// A pair is suspicious when opposite sides take too many tricks in one strain: 4 S made by North
// and by East is 10 + 10 = 20. Two contracts of 1 C give 7 + 7 = 14, which is within the limit, so
// result 9 loses its old 1.
TEST_F(SuspiciousContractRun, AllBoardsOfEveryGroupAndNothingElse) {
    SessionBuilder builder = twoGroups();
    builder
        .result(at(1, 1, 1, "N", "4 S", "="))               // 1: flagged
        .result(at(1, 2, 1, "E", "4 S", "="))               // 2: flagged, ID 40000
        .result(at(1, 1, 2, "N", "4 H", "=", "Not played")) // 3: board not examined
        .result(at(1, 2, 2, "E", "4 H", "=", "Not played")) // 4
        .result(at(1, 1, 3, "N", "4 S", "="))               // 5: validated (2)
        .result(at(1, 2, 3, "E", "4 S", "="))               // 6: has no opposite result
        .result(at(2, 1, 1, "N", "3 NT", "+1"))             // 7: flagged
        .result(at(2, 2, 1, "W", "3 NT", "+1"))             // 8: flagged
        .result(at(2, 1, 4, "N", "1 C", "="))               // 9: an old 1, no longer suspicious
        .result(at(2, 2, 4, "E", "1 C", "="));              // 10
    open(builder, {{5, 2}, {9, 1}}, {{2, 40000}});

    CheckSuspiciousContracts(0);

    EXPECT_EQ(
        flags(),
        (Flags{
            {1, 1}, {3, 0}, {4, 0}, {5, 2}, {6, 0}, {7, 1}, {8, 1}, {9, 0}, {10, 0}, {40000, 1}}));
    // A validated result keeps 2 through another run as well.
    CheckSuspiciousContracts(3);
    EXPECT_EQ(flags()[5], 2);
}

// The clearing is limited to the named board just like the search: on board 6, result 7 keeps its
// 1, and results 5 and 6 stay 0 although 10 + 10 tricks would flag them.
TEST_F(SuspiciousContractRun, OneBoardInEveryGroupThatPlaysIt) {
    SessionBuilder builder = twoGroups();
    builder.result(at(1, 1, 5, "N", "4 S", "="))
        .result(at(1, 2, 5, "E", "4 S", "="))
        .result(at(2, 1, 5, "S", "4 H", "="))
        .result(at(2, 2, 5, "W", "4 H", "="))
        .result(at(1, 1, 6, "N", "4 S", "="))  // 5: suspicious, not examined
        .result(at(1, 2, 6, "E", "4 S", "="))  // 6
        .result(at(1, 3, 6, "N", "1 S", "=")); // 7: an old 1 of another board stays
    open(builder, {{1, 1}, {7, 1}});

    CheckSuspiciousContracts(5);

    EXPECT_EQ(flags(), (Flags{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 0}, {6, 0}, {7, 1}}));
}

// A "no", or a limit of 0 for either kind of strain, switches the whole rule off: with a suit
// limit of 0 even the notrump results stay unflagged, at 11 + 11 = 22 against 14. The clearing
// still happens, so the old 1s of results 1 and 3 go.
TEST_F(SuspiciousContractRun, SwitchedOffRulesOnlyClear) {
    struct Case {
        const char* tricksCheck;
        const char* suitLimit;
        const char* noTrumpLimit;
    };
    for (const Case& c : {Case{"no", "14", "14"}, Case{"yes", "0", "14"}, Case{"yes", "14", "0"}}) {
        SessionBuilder builder;
        builder.mitchell(4, 1)
            .result(at(1, 1, 1, "N", "4 S", "="))
            .result(at(1, 2, 1, "E", "4 S", "="))
            .result(at(1, 3, 1, "N", "3 NT", "+2"))
            .result(at(1, 4, 1, "E", "3 NT", "+2"));
        open(builder, {{1, 1}, {3, 1}});
        setting("SuspiciousContractTricksCheck", c.tricksCheck);
        setting("SuspiciousContractTricksSuit", c.suitLimit);
        setting("SuspiciousContractsTricksNT", c.noTrumpLimit);

        CheckSuspiciousContracts(0);

        EXPECT_EQ(flags(), (Flags{{1, 0}, {2, 0}, {3, 0}, {4, 0}}))
            << c.tricksCheck << " " << c.suitLimit << " " << c.noTrumpLimit;
    }
}

// A result found by the double dummy rule is stored as 1 too, since 2 in this column means
// validated. The tricks made are compared with the declaring side's count: 13 is 4 away from 9,
// and 9 is 5 away from 4.
TEST_F(SuspiciousContractRun, DoubleDummyRuleWhereTheBoardHasAnEvaluation) {
    setting("SuspiciousContractsDDCheck", "yes");
    SessionBuilder builder;
    builder.mitchell(4, 1)
        .result(at(1, 1, 1, "N", "7 S", "="))   // 13 against 9: flagged by both rules
        .result(at(1, 2, 1, "E", "4 H", "-1"))  // 9 against 4: flagged by the double dummy
        .result(at(1, 1, 2, "N", "4 S", "-5")); // no evaluation: not examined
    open(builder);
    handEvaluation(1, 1, 9, 4);

    CheckSuspiciousContracts(0);

    EXPECT_EQ(flags(), (Flags{{1, 1}, {2, 1}, {3, 0}}));
}

// Section 1 is served by computer 1, which ThisClientID makes this one, and section 2 by computer
// 2. The results of section 1 give 7 + 7 = 14 tricks, not above the limit, so the old 1 is cleared
// and nothing new is set there.
TEST_F(SuspiciousContractRun, ProgramModeOneLeavesOtherComputersFlagsAlone) {
    SettingsStore::save(kSettingsApp, "Settings", "Programmode", "1");
    OpenSession.ThisClientID = 1;
    SessionBuilder builder;
    builder.mitchell(4, 1).servedBy(1).mitchell(4, 1).servedBy(2);
    builder
        .result(at(1, 1, 1, "N", "1 S", "=")) // 1: this computer's old 1
        .result(at(1, 2, 1, "E", "1 S", "="))
        .result(at(2, 1, 1, "N", "4 S", "=")) // 3, 4: the other computer flagged them
        .result(at(2, 2, 1, "E", "4 S", "="));
    open(builder, {{1, 1}, {3, 1}, {4, 1}});

    CheckSuspiciousContracts(0);

    EXPECT_EQ(flags(), (Flags{{1, 0}, {2, 0}, {3, 1}, {4, 1}}));
}

// Clearing and setting have to take effect together or not at all. Had the clear been kept, result
// 3 would read 0; had the trick sum's finds been kept, results 1 and 2 would read 1.
TEST_F(SuspiciousContractRun, FailedRunLeavesTheFlagsAsTheyWere) {
    setting("SuspiciousContractsDDCheck", "yes");
    SessionBuilder builder;
    builder.mitchell(4, 1)
        .result(at(1, 1, 1, "N", "4 S", "=")) // suspicious by the trick sum
        .result(at(1, 2, 1, "E", "4 S", "="))
        .result(at(1, 1, 2, "N", "1 S", "=")); // an old 1 the clear would reset
    open(builder, {{3, 1}});
    // An evaluation table without one of its counts.
    db::Database& db = OpenSession.SessionDatabase;
    db.execute(R"(DROP TABLE "HandEvaluation")");
    db.execute(R"(CREATE TABLE "HandEvaluation" ("Section" SMALLINT, "Board" SMALLINT,
                  "NorthSpades" SMALLINT))");
    // The row is needed: a board without one is not examined by the double dummy rule, and the
    // missing columns would go unnoticed.
    db.execute(R"(INSERT INTO "HandEvaluation" VALUES (1, 1, 9))");

    try {
        CheckSuspiciousContracts(0);
        ADD_FAILURE() << "the run went through";
    } catch (const db::DaoError& error) {
        EXPECT_EQ(error.number(), 3265);
    }
    EXPECT_EQ(flags(), (Flags{{1, 0}, {2, 0}, {3, 1}}));
}

} // namespace
