// Player names passed on to the terminals of the simulated base station. In the builder's
// Mitchell of three tables, table t seats the pairs t and ((t - r) mod 3) + 1 in round r.

#include "session/provisioning/PlayerNameSending.h"

#include "LoadingFixture.h"
#include "common/ValueCrypto.h"
#include "session/SectionTable.h"
#include "session/TableLoading.h"

#include <QProcess>
#include <gtest/gtest.h>

using namespace tally;
using tmtest::SessionBuilder;

namespace {

// Checks which stored player names reach the simulated base station, at which seat, and what is
// left behind. A test first calls openLoaded, which loads tables 1 and 2 of both sections, then
// adds marked rows to PlayerNumbers and runs SendUpdatedPlayerNames. The outcome is read from the
// sections returned, the commands the station carried out, the Updated marks and NameLog.log.
// m_loaded ties the steps together: it holds the number of commands carried out by the end of
// loading, so that namesSent counts just the later ones.
class PlayerNameSending : public tmtest::Loading {
protected:
    // Two sections of three tables, tables 1 and 2 of each loaded.
    void openLoaded(bool packet) {
        useStation(packet ? sim::StationOptions{} : ByteStationOptions());
        open(SessionBuilder().mitchell(3).mitchell(3));
        for (const int16_t section : {1, 2})
            for (const int16_t table : {1, 2}) {
                db::Recordset row = tablesRow(section, table);
                QString ignored;
                AddTableToServer(SectionId(section), table, ignored, row, false, 0);
            }
        // Taken after the last load; any earlier, and commands of the loading would fall into the
        // range that namesSent searches.
        m_loaded = station().executed().size();
    }
    // Adds a row with Updated at -1, the mark of a name still to be sent. The name is stored as
    // given, so a test that wants it encrypted has to encrypt it first.
    static void name(int section, int table, const QString& seat, int round, const QString& number,
                     const QString& stored) {
        OpenSession.SessionDatabase.execute(
            R"(INSERT INTO "PlayerNumbers" ("Section", "Table", "Direction", "Round", "Number",
                                            "Name", "Updated") VALUES (?, ?, ?, ?, ?, ?, -1))",
            {section, table, seat, round, number, stored});
    }
    // The query does not look at the round, so a seat checked here should have a single row in
    // PlayerNumbers; with two, the answer could come from the wrong one.
    static bool marked(int section, int table, const QString& seat) {
        return OpenSession.SessionDatabase
                   .lookup(R"(SELECT "Updated" FROM "PlayerNumbers" WHERE "Section" = ? AND
                              "Table" = ? AND "Direction" = ?)",
                           {section, table, seat})
                   .toInt16() != 0;
    }
    int namesSent() {
        int count = 0;
        const std::vector<Bytes>& all = station().executed();
        for (size_t i = m_loaded; i < all.size(); ++i)
            count += all[i].at(0) == 29 ? 1 : 0;
        return count;
    }
    // Seats count from 0 in the order N, E, S. A table the station does not hold makes at() throw,
    // so a missing load cannot pass for an empty name.
    const sim::BaseStation::Player& player(int section, int table, int seat) {
        return station().tables().at({section, table}).players.at(seat);
    }

private:
    size_t m_loaded = 0;
};

// The first line of NameLog.log. The first four columns are the seat and round of the stored row,
// the Org columns the seat the name is sent to; for a row of round 0 both are the same seat.
const QString kHeader =
    "Section;Table;Direction;Round;OrgSection;OrgTable;OrgDirection;Number;Name";

} // namespace

TEST_F(PlayerNameSending, SendsEachNameToTheSeatWhereThePairStartedAndLogsItAsStored) {
    openLoaded(true);
    const QString secret = EncryptText("Alice");
    name(2, 2, "S", 0, "77", secret);
    name(1, 1, "E", 3, "55", "Bob");   // round 3: pair 2 east-west, which started at table 2
    // The pair follows from ((1 - 3) mod 3) + 1 = 2. In round 1 the formula gives t itself, so an
    // east-west pair starts at the table of its own number.
    name(1, 3, "N", 0, "66", "Carol"); // table 3 is not loaded: kept for later

    const UpdatedNameSections sent = SendUpdatedPlayerNames(false);

    EXPECT_FALSE(sent.failed());
    EXPECT_EQ(sent.sections, (std::vector<SectionId>{SectionId(1), SectionId(2)}));
    EXPECT_EQ(namesSent(), 2);
    EXPECT_EQ(player(1, 2, 1).name, "Bob");
    EXPECT_EQ(player(1, 2, 1).number, "55");
    EXPECT_EQ(player(2, 2, 2).name, "Alice");
    EXPECT_FALSE(marked(2, 2, "S"));
    EXPECT_FALSE(marked(1, 1, "E"));
    EXPECT_TRUE(marked(1, 3, "N"));
    // Section 1 comes first although Alice's row was added before Bob's. Her name is logged in its
    // encrypted form, while the station received it in plain text.
    EXPECT_EQ(logLines("NameLog.log"),
              (QStringList{kHeader, "1;1;E;3;1;2;E;55;Bob", "2;2;S;0;2;2;S;77;" + secret}));
    EXPECT_EQ(windows.waitTexts, QStringList{"Updating names..."});
    EXPECT_FALSE(windows.waitShown);
    // Only the players grid: the results list keeps the director's selection and scroll.
    EXPECT_EQ(windows.playerViewRefreshes, 1);
    EXPECT_EQ(windows.sessionViewRefreshes, 0);
}

TEST_F(PlayerNameSending, TheByteProtocolLogsAndClearsWithoutCommands) {
    openLoaded(false);
    name(1, 2, "N", 0, "12", "Dora");
    const UpdatedNameSections sent = SendUpdatedPlayerNames(true);
    EXPECT_EQ(sent.sections, std::vector<SectionId>{SectionId(1)});
    EXPECT_EQ(namesSent(), 0);
    EXPECT_FALSE(marked(1, 2, "N"));
    // The header and the one name: it is logged and its section reported even though no command
    // went out.
    EXPECT_EQ(logLines("NameLog.log").size(), 2);
    EXPECT_TRUE(windows.waitTexts.isEmpty());
    EXPECT_EQ(windows.playerViewRefreshes, 0);
}

TEST_F(PlayerNameSending, ANameThatDidNotGetThroughKeepsItsMark) {
    openLoaded(true);
    name(1, 1, "N", 0, "1", "Erik");
    name(1, 2, "N", 0, "2", "Fay");
    station().inject(lostAnswers());

    const UpdatedNameSections sent = SendUpdatedPlayerNames(true);

    EXPECT_TRUE(sent.failed());
    EXPECT_TRUE(marked(1, 1, "N"));
    // The lost answers leave the second name marked as well, so the next call still finds both.
    EXPECT_TRUE(marked(1, 2, "N"));
    EXPECT_TRUE(sent.sections.empty());

    // Sent again later.
    EXPECT_EQ(SendUpdatedPlayerNames(true).sections, std::vector<SectionId>{SectionId(1)});
    EXPECT_FALSE(marked(1, 1, "N"));
    EXPECT_EQ(player(1, 1, 0).name, "Erik");
}

TEST_F(PlayerNameSending, APairWithoutAFirstSeatingGetsNoCommandAndLosesItsMark) {
    openLoaded(true);
    // Without round data there is no round 1 to look up where the east-west pair of round 2
    // started.
    OpenSession.SessionDatabase.execute(R"(DELETE FROM "RoundData" WHERE "Section" = 1)");
    name(1, 2, "E", 2, "3", "Gus");

    SendUpdatedPlayerNames(true);

    EXPECT_EQ(namesSent(), 0);
    // The mark goes although nothing was sent; if it stayed, the same name would come up again at
    // the next sending.
    EXPECT_FALSE(marked(1, 2, "E"));
    EXPECT_EQ(errorLog().count('\n'), 1) << errorLog().toStdString();
}

TEST_F(PlayerNameSending, ANameForASectionWithoutLinkNumberKeepsItsMarkAndTheOthersGo) {
    openLoaded(true);
    // Changed only after openLoaded, so that table 2 of section 2 is already loaded and the letter
    // alone holds the name back. The section table is built again because it was filled with the
    // old letter.
    OpenSession.SessionDatabase.execute(R"(UPDATE "Section" SET "Letter" = 'AB' WHERE "ID" = 2)");
    LoadSectionTable();
    name(2, 2, "S", 0, "77", "Alice");
    name(1, 1, "N", 0, "55", "Bob");

    const UpdatedNameSections sent = SendUpdatedPlayerNames(true);

    // A name held back for its section does not count as a failure, unlike lost answers.
    EXPECT_FALSE(sent.failed());
    EXPECT_EQ(sent.sections, std::vector<SectionId>{SectionId(1)});
    EXPECT_EQ(namesSent(), 1);
    EXPECT_EQ(player(1, 1, 0).name, "Bob");
    EXPECT_TRUE(marked(2, 2, "S"));
    EXPECT_FALSE(marked(1, 1, "N"));
}

TEST_F(PlayerNameSending, ANameLongerThanItsFieldGoesCutAndTheNamesAfterItGoToo) {
    openLoaded(true);
    name(1, 2, "E", 0, "2", "Ivy");
    name(2, 1, "S", 0, "3", "Jon");
    // The scoring program, which knows nothing of this program's field sizes, writes a name of
    // 10,000 characters at a seat before the others.
    const QString longName = "Kim" + QString(9997, u'x');
    // Written by a separate sqlite3 process straight into the session file, so the long name does
    // not pass through this program's database code. It needs the sqlite3 command on the path.
    QProcess sqlite;
    sqlite.start("sqlite3", {OpenSession.SessionDatabase.name(),
                             QString("INSERT INTO PlayerNumbers (Section, \"Table\", Direction, "
                                     "Round, Number, Name, Updated) VALUES (1, 1, 'N', 0, '1', "
                                     "'%1', -1)")
                                 .arg(longName)});
    ASSERT_TRUE(sqlite.waitForFinished(60000));
    ASSERT_EQ(sqlite.exitCode(), 0) << sqlite.readAllStandardError().toStdString();

    const UpdatedNameSections sent = SendUpdatedPlayerNames(true);

    EXPECT_FALSE(sent.failed());
    EXPECT_EQ(sent.sections, (std::vector<SectionId>{SectionId(1), SectionId(2)}));
    EXPECT_EQ(namesSent(), 3);
    // The station gets 18 characters, here "Kim" and 15 times x. The log line below keeps 255, and
    // the session database still holds all 10,000.
    EXPECT_EQ(player(1, 1, 0).name, longName.left(18));
    EXPECT_EQ(player(1, 2, 1).name, "Ivy");
    EXPECT_EQ(player(2, 1, 2).name, "Jon");
    for (const auto& [section, table, seat] :
         {std::tuple{1, 1, "N"}, std::tuple{1, 2, "E"}, std::tuple{2, 1, "S"}})
        EXPECT_FALSE(marked(section, table, seat)) << section << table << seat;
    EXPECT_EQ(OpenSession.SessionDatabase
                  .lookup(R"(SELECT "Name" FROM "PlayerNumbers" WHERE "Number" = '1')")
                  .toText(),
              longName);
    EXPECT_EQ(logLines("NameLog.log").at(1), "1;1;N;0;1;1;N;1;" + longName.left(255));
    const QString errors = errorLog();
    EXPECT_EQ(errors.count('\n'), 1) << errors.toStdString();
    EXPECT_TRUE(errors.contains("section 1, table 1, seat N, round 0 holds 10000 characters"))
        << errors.toStdString();

    // Nothing is left for the next tick.
    EXPECT_TRUE(SendUpdatedPlayerNames(true).sections.empty());
    // Still the one line from the first sending: the cut name lost its mark, so it is not reported
    // again.
    EXPECT_EQ(errorLog().count('\n'), 1);
}

TEST_F(PlayerNameSending, TeamsWithEastWestReturningHomeSendToTheTeamsStartTable) {
    // East-west pair p renumbered p mod 3 + 1: in round 2 table 2 seats east-west pair 2, which
    // started east-west at table 1, while team 2 starts at table 2 (its north-south pair).
    const struct {
        bool ewReturnHome;
        int16_t scoringType;
        // Only the flag together with scoring type 4 sends the name to table 2; with either one
        // changed it goes to table 1, where the pair first sat.
        int table; // where the name goes
    } cases[] = {{true, 4, 2}, {false, 4, 1}, {true, 2, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ewReturnHome << " " << c.scoringType);
        openLoaded(true);
        db::Database& db = OpenSession.SessionDatabase;
        // Turns pairs 1, 2, 3 into 2, 3, 1. Table 2 in round 2 had pair ((2 - 2) mod 3) + 1 = 1
        // and now has 2, which in round 1 sits at table 1.
        db.execute(R"(UPDATE "RoundData" SET "EWPair" = "EWPair" % 3 + 1 WHERE "Section" = 1)");
        setSessionField(db, "EWReturnHome", c.ewReturnHome);
        // Set in the running section table after openLoaded, since opening the session builds that
        // table anew in each case.
        RunningSession.SectionTable[1].ScoringType = c.scoringType;
        name(1, 2, "E", 2, "42", "Hal");

        SendUpdatedPlayerNames(true);

        EXPECT_EQ(namesSent(), 1);
        EXPECT_EQ(player(1, c.table, 1).name, "Hal");
        EXPECT_EQ(logLines("NameLog.log").last(),
                  QStringLiteral("1;2;E;2;1;%1;E;42;Hal").arg(c.table));
    }
}
