// Rebuilding a reset base station from a session database that the scoring program wrote.

#include "LinkFixture.h"

#include "common/Settings.h"
#include "database/SessionHandle.h"
#include "fixtures/SessionBuilder.h"
#include "link/CommandSet.h"
#include "link/LinkState.h"
#include "link/ServerRecovery.h"
#include "link/ServerServices.h"
#include "platform/SettingsStore.h"
#include "support/TestHarness.h"

using namespace tally;
using sim::FaultKind;

namespace {

// Every rank: spades North, hearts East, clubs South, diamonds West.
const QString kAll = QStringLiteral("AKQJT98765432");

struct Result {
    int section, table, round, board, ns, ew;
    QString direction, contract, result, lead, remarks;
    bool erased = false;
};

// The plain forms, with the movement flags a session provisioning would read: pairs move
// across the field.
class AcrossTheField final : public PlainRecoveryNeighbours {
public:
    MovementFlags movementFlags(db::Database&) override { return {true, false}; }
};

class Recovery : public LinkTest {
protected:
    // Section A: 3 tables of a Mitchell, served by computer 1; section B: 2 tables, served by
    // computer 2. Player numbers, two deals for section A, and the fields the schema upgrade
    // adds at the open.
    void openSession(const QString& path = {}) {
        const QString file = tmtest::SessionBuilder()
                                 .mitchell(3, 2)
                                 .servedBy(1)
                                 .mitchell(2, 2)
                                 .servedBy(2)
                                 .playerNumbers()
                                 .build(path);
        OpenSession.SessionDatabase = db::Database::open(file);
        db::Database& db = OpenSession.SessionDatabase;
        db.appendField("PlayerNumbers", db::FieldDef::text("Name", 18));
        db.appendField("PlayerNumbers", db::FieldDef::integer("Round").withDefault(0));
        db.appendField("PlayerNumbers", db::FieldDef::boolean("Updated"));
        db.appendField("Tables", db::FieldDef::integer("Group").withDefault(0));
        // Both sections belong to the file's one session, as the open makes them.
        db.createTable({"Session",
                        {db::FieldDef::integer("ID"), db::FieldDef::text("GUID", 38),
                         db::FieldDef::boolean("ShowInApp")},
                        {}});
        db.execute(R"(INSERT INTO "Session" ("ID", "GUID", "ShowInApp") VALUES (1, '{S1}', 0))");
        db.appendField("Section", db::FieldDef::integer("Session").withDefault(0));
        db.execute(R"(UPDATE "Section" SET "Session" = 1)");
        db.execute(R"(UPDATE "Tables" SET "Group" = "Section")");
        db.execute(R"(UPDATE "PlayerNumbers" SET "Name" = 'Player ' || "Number")");
        // A second number entered for North at table 1 in round 2: the latest is sent.
        db.execute(R"(INSERT INTO "PlayerNumbers" ("Section", "Table", "Direction", "Number",
                      "Name", "Round") VALUES (1, 1, 'N', '777', 'Late North', 2))");

        db::TableDef hands{
            "HandRecord", {db::FieldDef::integer("Section"), db::FieldDef::integer("Board")}, {}};
        for (const char* hand : {"North", "East", "South", "West"})
            for (const char* suit : {"Spades", "Hearts", "Diamonds", "Clubs"})
                hands.fields.push_back(db::FieldDef::text(QString(hand) + suit, 13));
        db.createTable(hands);
        for (const int board : {1, 2})
            db.execute(R"(INSERT INTO "HandRecord" ("Section", "Board", "NorthSpades",
                          "EastHearts", "SouthClubs", "WestDiamonds") VALUES (1, ?, ?, ?, ?, ?))",
                       {board, kAll, kAll, kAll, board == 2 ? kAll.left(12) : kAll});
    }

    void addResults(const std::vector<Result>& results) {
        for (const Result& r : results)
            OpenSession.SessionDatabase.execute(
                R"(INSERT INTO "ReceivedData" ("Section", "Table", "Round", "Board", "PairNS",
                   "PairEW", "Declarer", "NS/EW", "Contract", "Result", "LeadCard", "Remarks",
                   "Erased") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))",
                {r.section, r.table, r.round, r.board, r.ns, r.ew,
                 r.direction == "N" || r.direction == "S" || r.direction == "NS" ? r.ns : r.ew,
                 r.direction, r.contract, r.result, r.lead, r.remarks, r.erased});
    }

    ScoreBytes scoreOf(const Result& r) {
        const int declarer =
            r.direction == "N" || r.direction == "S" || r.direction == "NS" ? r.ns : r.ew;
        return EncodeScore({r.contract, r.result, r.lead, r.remarks, r.direction}, declarer, r.ns,
                           ServerTypeOf(station().options().firmware));
    }
    // A deal of board 3 for section A besides the two of openSession().
    void addThirdDeal() {
        OpenSession.SessionDatabase.execute(
            R"(INSERT INTO "HandRecord" ("Section", "Board", "NorthSpades",
                                   "EastHearts", "SouthClubs", "WestDiamonds")
                                   VALUES (1, 3, ?, ?, ?, ?))",
            {kAll, kAll, kAll, kAll});
    }
    // Three results of section A, one for each table.
    void addThreeResults() {
        addResults({{1, 1, 1, 1, 1, 1, "N", "4 H x", "+1", "SQ", ""},
                    {1, 2, 1, 3, 2, 3, "S", "3 NT", "=", "", ""},
                    {1, 3, 1, 5, 3, 2, "W", "3 NT", "-2", "H10", ""}});
    }
    // Gives section 2 these letters, marks its tables loaded and its names to be sent, and
    // recovers with one result in each section; only section A's table and result are loaded.
    RecoveryOutcome recoverWithSectionTwoLettered(const QString& letters) {
        openSession();
        db::Database& db = OpenSession.SessionDatabase;
        db.execute(R"(UPDATE "Section" SET "Letter" = ? WHERE "ID" = 2)", {letters});
        db.execute(R"(UPDATE "Tables" SET "Status" = 1 WHERE "Section" = 2)");
        db.execute(R"(UPDATE "PlayerNumbers" SET "Updated" = -1 WHERE "Section" = 2)");
        addResults({{1, 1, 1, 1, 1, 1, "N", "4 H x", "+1", "SQ", ""},
                    {2, 1, 1, 1, 1, 1, "S", "PASS", "", "", ""}});
        const RecoveryOutcome outcome = recoverConfirmed();
        EXPECT_TRUE(outcome.completed);
        EXPECT_EQ(outcome.accepted, 1);
        EXPECT_EQ(outcome.refused, 1);
        EXPECT_EQ(station().tables().size(), 3u); // section A's only
        EXPECT_EQ(scoresHeld(), 1u);
        return outcome;
    }
    size_t scoresHeld() {
        size_t count = 0;
        for (const auto& [key, table] : station().tables())
            for (const auto& [number, round] : table.rounds)
                count += round.scores.size();
        return count;
    }
    size_t namesHeld() {
        size_t count = 0;
        for (const auto& [key, table] : station().tables())
            count += table.players.size();
        return count;
    }
    int namesMarked() {
        return OpenSession.SessionDatabase
            .lookup(R"(SELECT Count(*) FROM "PlayerNumbers" WHERE "Updated" <> 0)")
            .toInt16();
    }
    int tableStatus(int section, int table) {
        return OpenSession.SessionDatabase
            .lookup(R"(SELECT "Status" FROM "Tables" WHERE "Section" = ? AND "Table" = ?)",
                    {section, table})
            .toInt16();
    }

private:
    AcrossTheField m_neighbours;
    const RecoveryNeighbours::ScopedInstall m_installed{m_neighbours};
};

} // namespace

TEST_F(Recovery, RebuildsAResetBaseStationFromTheSessionDatabase) {
    openSession();
    const Result played{1, 1, 1, 1, 1, 1, "N", "4 H x", "+1", "SQ", ""};
    const Result notPlayed{1, 2, 1, 3, 2, 3, "NS", "", "", "", "Not played"};
    const Result corrected{1, 3, 1, 5, 3, 2, "W", "3 NT", "-2", "H10", ""};
    addResults({
        played,
        {1, 3, 1, 5, 3, 2, "W", "3 NT", "-1", "H10", ""}, // corrected later
        notPlayed,
        corrected,
        {1, 1, 1, 2, 1, 1, "E", "2 S", "=", "D3", ""},
        {1, 1, 1, 2, 1, 1, "E", "", "", "", "", true}, // erased: not sent
        {1, 1, 9, 1, 1, 1, "N", "1 C", "=", "", ""},   // a round the movement lacks: refused
    });
    station().tables()[{9, 9}] = {}; // left over from before the reset
    StationLink.ServerFound = true;

    const RecoveryOutcome outcome = recoverConfirmed();
    EXPECT_TRUE(outcome.reset);
    EXPECT_TRUE(outcome.completed);
    EXPECT_EQ(outcome.results, 4);
    EXPECT_EQ(outcome.accepted, 3);
    EXPECT_EQ(outcome.refused, 1);

    // Program mode 0: every table, loaded with its group and rounds.
    EXPECT_EQ(station().tables().size(), 5u);
    EXPECT_FALSE(station().tables().count({9, 9}));
    const sim::BaseStation::Table& a1 = station().tables().at({1, 1});
    EXPECT_TRUE(a1.active);
    EXPECT_EQ(a1.group, 1);
    EXPECT_EQ(a1.rounds.size(), 3u);
    EXPECT_EQ(a1.rounds.at(1).boards, (Bytes{1, 2}));
    EXPECT_EQ(tableStatus(1, 1), 1);
    EXPECT_EQ(tableStatus(2, 2), 1);

    // The current results, and nothing of an erased board.
    EXPECT_EQ(a1.rounds.at(1).scores, (std::map<int, ScoreBytes>{{1, scoreOf(played)}}));
    EXPECT_EQ(station().tables().at({1, 2}).rounds.at(1).scores.at(3), scoreOf(notPlayed));
    EXPECT_EQ(scoreOf(notPlayed).result, 0); // "Not played" travels as result byte 0
    EXPECT_EQ(station().tables().at({1, 3}).rounds.at(1).scores.at(5), scoreOf(corrected));

    // Names of the latest round of every seat, marks cleared.
    EXPECT_EQ(a1.players.at(0).number, "777");
    EXPECT_EQ(a1.players.at(0).name, "Late North");
    EXPECT_EQ(a1.players.at(1).number, "100012");
    EXPECT_EQ(station().tables().at({2, 2}).players.at(3).name, "Player 200024");
    EXPECT_EQ(OpenSession.SessionDatabase
                  .lookup(R"(SELECT Count(*) FROM "PlayerNumbers" WHERE "Updated" <> 0)")
                  .toInt16(),
              0);
    EXPECT_EQ(station().memory().movementFlags, 1);
    // The deals of section A; a deal of 51 cards is not sent.
    EXPECT_EQ(station().memory().deals.size(), 1u);
    EXPECT_EQ((station().memory().deals.at({1, 1})), Bytes(13, 0x1B));

    EXPECT_EQ(outcome.report, "\r\nUploading hand records for Section A\r\n"
                              "Section A, board 1 : OK\r\n"
                              "Section A, board 2 : Failed. Hand record data not correct.\r\n"
                              "Section A - table 1, round 9, board 1: Failed. Error number 13\r\n"
                              "\r\nServer recovery: OK\r\n3 scores uploaded.");
    const QStringList log = logLines("TMProLog.log");
    EXPECT_EQ(log.first(), "Start server recovery");
    EXPECT_EQ(log.last(), "Server recovery finished. 3 scores uploaded.");
    // Nothing of the run is left in the shared file.
    EXPECT_FALSE(OpenSession.SessionDatabase.tableNames().contains("PlayerNumbersRecovery",
                                                                   Qt::CaseInsensitive));
    // ScoreUpload, renewed for this computer, is seen on this connection only.
    EXPECT_TRUE(OpenSession.SessionDatabase.queryNames().contains("ScoreUpload"));
    db::Database other = db::Database::open(OpenSession.SessionDatabase.name());
    EXPECT_FALSE(other.queryNames().contains("ScoreUpload", Qt::CaseInsensitive));
}

TEST_F(Recovery, ByteProtocolAndProgramMode1LoadOnlyThisComputersTablesAndResults) {
    useStation(ByteStationOptions());
    openSession();
    SettingsStore::save(kSettingsApp, "Settings", "Programmode", "1");
    OpenSession.ThisClientID = 2;
    const Result b1{2, 1, 1, 1, 1, 1, "S", "PASS", "", "", ""};
    addResults({{1, 1, 1, 1, 1, 1, "N", "4 H x", "+1", "", ""}, b1});

    const RecoveryOutcome outcome = recoverConfirmed();
    EXPECT_TRUE(outcome.completed);
    EXPECT_EQ(outcome.accepted, 1);
    EXPECT_EQ(station().tables().size(), 2u); // section B's two tables
    EXPECT_EQ(station().tables().at({2, 1}).rounds.at(1).scores.at(1), scoreOf(b1));
    EXPECT_EQ(tableStatus(1, 1), 0);
    // No names, movement flags or deals in the byte protocol.
    EXPECT_TRUE(station().tables().at({2, 1}).players.empty());
    EXPECT_FALSE(station().memory().movementFlags);
    EXPECT_TRUE(station().memory().deals.empty());
    EXPECT_EQ(outcome.report, "\r\nServer recovery: OK\r\n1 scores uploaded.");
}

TEST_F(Recovery, ADeadLinkEndsTheRunWithAFailureReport) {
    openSession();
    addResults({{1, 1, 1, 1, 1, 1, "N", "4 H x", "+1", "SQ", ""},
                {1, 1, 1, 2, 1, 1, "N", "3 NT", "=", "SQ", ""},
                {1, 2, 1, 3, 2, 3, "N", "3 NT", "=", "SQ", ""}});
    int scores = 0;
    station().setCommand(17, [&scores](sim::BaseStation& s, const Bytes&) {
        if (++scores == 2)
            s.inject({FaultKind::PortGone, 1}); // the line goes away while the reply travels
        return sim::Reply{7, {}};
    });

    const RecoveryOutcome outcome = recoverConfirmed();
    EXPECT_TRUE(outcome.reset);
    EXPECT_FALSE(outcome.completed);
    EXPECT_EQ(scores, 2); // nothing more is tried on a dead link
    EXPECT_EQ(outcome.accepted, 1);
    EXPECT_EQ(outcome.report, "\r\nFailed. Connection with server lost\r\n1 scores uploaded.");
    EXPECT_EQ(logLines("TMProLog.log").last(),
              "Failed. Connection with server lost 1 scores uploaded.");
    EXPECT_EQ(OpenSession.SessionDatabase
                  .lookup(R"(SELECT Count(*) FROM "PlayerNumbers" WHERE "Updated" <> 0)")
                  .toInt16(),
              0); // the names were never marked
}

TEST_F(Recovery, ADeclinedResetChangesNothing) {
    openSession();
    station().tables()[{9, 9}] = {};
    tmtest::prompts().answerMessage(PromptResult::No);
    const RecoveryOutcome outcome = ServerRecovery();
    EXPECT_FALSE(outcome.reset);
    EXPECT_TRUE(outcome.report.isEmpty()); // nothing to show
    EXPECT_TRUE(station().tables().count({9, 9}));
    EXPECT_EQ(tableStatus(1, 1), 0);
    EXPECT_EQ(logLines("TMProLog.log"), QStringList{"Start server recovery"});
}

TEST_F(Recovery, AnExchangeWhoseAnswersAreLostEndsTheRunAndNothingAfterItIsSent) {
    struct Case {
        const char* name;
        uint8_t code; // the command whose answers are lost
        int nth;      // at its nth execution
        int accepted;
        size_t scores; // what the station holds afterwards
        size_t names;
        bool flags;
        size_t deals;
        int namesMarked; // names left to send
    };
    // The station carries out the command whose answers are lost, so it holds that one too.
    const Case cases[] = {
        {"the rounds of a table", 14, 2, 0, 0, 0, false, 0, 0},
        {"a result", 17, 2, 1, 2, 0, false, 0, 0},
        {"a name", 29, 2, 3, 3, 2, false, 0, 19},
        {"the movement flags", 32, 1, 3, 3, 20, true, 0, 0},
        {"a deal", 23, 1, 3, 3, 20, true, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useStation({});
        openSession(tmtest::tempRoot() + "/" + c.name + ".tsd");
        addThirdDeal();
        addThreeResults();
        injectAfterCommand(c.code, c.nth, lostAnswers());

        const RecoveryOutcome outcome = recoverConfirmed();
        EXPECT_EQ(namesMarked(), c.namesMarked);
        OpenSession.SessionDatabase.close();
        EXPECT_TRUE(outcome.reset);
        EXPECT_FALSE(outcome.completed);
        EXPECT_TRUE(outcome.failed());
        EXPECT_EQ(outcome.responseCode, kPacketProtocolFailure);
        EXPECT_EQ(outcome.accepted, c.accepted);
        EXPECT_TRUE(outcome.report.endsWith("Failed. Connection with server lost\r\n" +
                                            QString::number(c.accepted) + " scores uploaded."));
        EXPECT_EQ(scoresHeld(), c.scores);
        EXPECT_EQ(namesHeld(), c.names);
        EXPECT_EQ(station().memory().movementFlags.has_value(), c.flags);
        EXPECT_EQ(station().memory().deals.size(), c.deals);
    }
}

TEST_F(Recovery, RefusalsOnTheWayAreReportedAndTheRunGoesOn) {
    openSession();
    addThirdDeal();
    addThreeResults();
    injectAfterCommand(17, 1, refusal(13)); // the second result
    injectAfterCommand(29, 1, refusal(10)); // the second name
    injectAfterCommand(32, 1, refusal(10)); // the first deal, right after the movement flags

    const RecoveryOutcome outcome = recoverConfirmed();
    EXPECT_TRUE(outcome.completed);
    EXPECT_FALSE(outcome.failed());
    EXPECT_EQ(outcome.accepted, 2);
    EXPECT_EQ(outcome.refused, 1);
    EXPECT_EQ(scoresHeld(), 2u);
    EXPECT_EQ(namesHeld(), 19u);
    EXPECT_EQ(namesMarked(), 0); // a refused name is not sent again
    EXPECT_EQ(station().memory().movementFlags, 1);
    EXPECT_EQ(station().memory().deals.size(), 1u);
    EXPECT_TRUE(station().memory().deals.count({1, 3}));
    EXPECT_EQ(outcome.report, "\r\nUploading hand records for Section A\r\n"
                              "Section A, board 1 : Failed. Error number 10\r\n"
                              "Section A, board 2 : Failed. Hand record data not correct.\r\n"
                              "Section A, board 3 : OK\r\n"
                              "Section A - table 2, round 1, board 3: Failed. Error number 13\r\n"
                              "\r\nServer recovery: OK\r\n2 scores uploaded.");
}

TEST_F(Recovery, TablesOfASectionWithoutLinkNumberAreLeftOut) {
    // Section B, still marked loaded with names to send, has letters that give no number.
    const RecoveryOutcome outcome = recoverWithSectionTwoLettered("AB");
    db::Database& db = OpenSession.SessionDatabase;
    EXPECT_TRUE(station().tables().count({1, 1}));
    EXPECT_TRUE(outcome.report.contains(
        "Section AB - table 1, round 1, board 1: refused, the letter \"AB\" gives the section no "
        "number on the terminals\r\n"))
        << outcome.report.toStdString();
    // Section B's names were not sent: they keep their marks.
    EXPECT_EQ(namesMarked(),
              db.lookup(R"(SELECT Count(*) FROM "PlayerNumbers" WHERE "Section" = 2)").toInt16());
}

TEST_F(Recovery, ASectionWhoseLetterHasABlankKeepsOffTheLinkNumberOfThatLetter) {
    // Read as "A", section 2's tables and results would land on section A's in the base station.
    const RecoveryOutcome outcome = recoverWithSectionTwoLettered("A ");
    EXPECT_TRUE(outcome.report.contains("the letter \"A \" gives the section no number"))
        << outcome.report.toStdString();
}

TEST_F(Recovery, ASectionWhoseLettersAnEarlierSectionHoldsIsLeftOut) {
    // "a" reads as "A", whose number section 1 holds: its tables and results would land on
    // section A's in the base station.
    const RecoveryOutcome outcome = recoverWithSectionTwoLettered("a");
    EXPECT_TRUE(outcome.report.contains(
        "Section A - table 1, round 1, board 1: refused, the letter \"A\" gives the section the "
        "number on the terminals that section 1 holds\r\n"))
        << outcome.report.toStdString();
    EXPECT_EQ(namesMarked(), OpenSession.SessionDatabase
                                 .lookup(R"(SELECT Count(*) FROM "PlayerNumbers"
                                            WHERE "Section" = 2)")
                                 .toInt16());
}

TEST_F(Recovery, ASectionOfNoSessionTakesNoLinkNumberFromTheServedSectionLetteredAlike) {
    // Section 1, "A", belongs to no session; section 2, "A" too, is served as the section table
    // numbers it: under number 1.
    openSession();
    db::Database& db = OpenSession.SessionDatabase;
    db.execute(R"(UPDATE "Section" SET "Session" = 99 WHERE "ID" = 1)");
    db.execute(R"(UPDATE "Section" SET "Letter" = 'A' WHERE "ID" = 2)");
    const Result b1{2, 1, 1, 1, 1, 1, "S", "PASS", "", "", ""};
    addResults({b1});

    const RecoveryOutcome outcome = recoverConfirmed();
    EXPECT_TRUE(outcome.completed);
    EXPECT_EQ(outcome.accepted, 1);
    EXPECT_EQ(outcome.refused, 0) << outcome.report.toStdString();
    EXPECT_EQ(station().tables().size(), 2u); // section 2's two tables
    EXPECT_EQ(station().tables().at({1, 1}).rounds.at(1).scores.at(1), scoreOf(b1));
}

TEST_F(Recovery, NamesOfASectionOfNoSessionAreNotSentAndKeepTheirMarks) {
    // Section 2 lies in a session the file does not hold; its tables still read as loaded, so
    // its names come up for sending beside section A's.
    openSession();
    db::Database& db = OpenSession.SessionDatabase;
    db.execute(R"(UPDATE "Section" SET "Session" = 99 WHERE "ID" = 2)");
    db.execute(R"(UPDATE "Tables" SET "Status" = 1 WHERE "Section" = 2)");
    const int orphaned =
        db.lookup(R"(SELECT Count(*) FROM "PlayerNumbers" WHERE "Section" = 2)").toInt16();
    ASSERT_GT(orphaned, 0);

    const RecoveryOutcome outcome = recoverConfirmed();
    EXPECT_TRUE(outcome.completed) << outcome.report.toStdString();
    EXPECT_EQ(station().tables().size(), 3u); // section A's only
    EXPECT_EQ(namesHeld(), 12u);              // four seats at each of section A's tables
    EXPECT_EQ(namesMarked(), orphaned);
    EXPECT_FALSE(logLines("NameLog.log").join('\n').contains(";200011;"));
}

TEST_F(Recovery, ASectionStoredInLowerCaseIsServedUnderItsCapital) {
    openSession();
    OpenSession.SessionDatabase.execute(R"(UPDATE "Section" SET "Letter" = 'a' WHERE "ID" = 1)");
    addResults({{1, 1, 1, 1, 1, 1, "N", "4 H x", "+1", "SQ", ""}});

    const RecoveryOutcome outcome = recoverConfirmed();
    EXPECT_TRUE(outcome.completed);
    EXPECT_EQ(outcome.accepted, 1);
    EXPECT_EQ(outcome.refused, 0);
    // Its tables, result, names and deals all under number 1, and its letter shown as "A".
    EXPECT_EQ(station().tables().size(), 5u);
    const sim::BaseStation::Table& a1 = station().tables().at({1, 1});
    EXPECT_EQ(a1.rounds.at(1).scores.size(), 1u);
    EXPECT_EQ(a1.players.at(0).name, "Late North");
    EXPECT_EQ(station().memory().deals.size(), 1u);
    EXPECT_TRUE(outcome.report.startsWith("\r\nUploading hand records for Section A\r\n"))
        << outcome.report.toStdString();
}
