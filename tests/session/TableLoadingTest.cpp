// One table into the simulated base station and out of it. In the builder's Mitchell of three
// tables and two boards a round, table t seats the pairs t and ((t - r) mod 3) + 1 in round r
// and plays the board set (t + r - 2) mod 3 + 1: table 1 plays 1-1 on boards 1-2, 1-3 on 3-4
// and 1-2 on 5-6; table 2 plays 2-2 on 3-4, 2-1 on 5-6 and 2-3 on 1-2.

#include "session/TableLoading.h"

#include "common/Texts.h"
#include "link/CommandSet.h"
#include "session/TableSettings.h"
#include "session/provisioning/LoadingFixture.h"
#include "support/ErrorNumber.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>

using namespace tally;
using namespace std::chrono_literals;
using tmtest::SessionBuilder;

namespace {

const SectionId A(1);
const QString kRound = QString(18, ' ') + "Adding round ";

struct Protocol {
    const char* name;
    bool packet;
};
const Protocol kProtocols[] = {{"packet protocol", true}, {"byte protocol", false}};

class TableLoading : public tmtest::Loading {
protected:
    // Called before open() in these tests, so the session starts with the chosen station. The
    // packet station takes the default options.
    void useProtocol(const Protocol& protocol) {
        useStation(protocol.packet ? sim::StationOptions{} : ByteStationOptions());
    }
    // Runs one add with a fresh record of the table's row. The text goes to the end of report, so
    // a test that checks the whole report of a repeated add clears it in between.
    TableCommandOutcome add(int16_t table, int16_t requestCode = 0, bool resetTerminal = false) {
        db::Recordset row = tablesRow(1, table);
        return AddTableToServer(A, table, report, row, resetTerminal, requestCode);
    }
    // Sends rounds without an add before them, so the tests first put an empty table into the
    // station. The defaults start at round 1, with no alarm text and no special request.
    RoundsSent rounds(int16_t table, int16_t firstRound = 1, bool alarmMessage = false,
                      bool resetEarlierRounds = false, int16_t requestCode = 0) {
        return SendTableRounds(A, table, report, firstRound, alarmMessage, resetEarlierRounds,
                               requestCode);
    }
    // at() throws for a table the station does not hold, where [] would create an empty one and
    // hide the mistake.
    const sim::BaseStation::Table& held(int table) { return station().tables().at({1, table}); }

    QString report;
};

} // namespace

TEST_F(TableLoading, AnAddSendsTheTableItsGroupAndPairsItsRoundsItsActivationAndItsSettings) {
    for (const Protocol& protocol : kProtocols) {
        SCOPED_TRACE(protocol.name);
        useProtocol(protocol);
        open(SessionBuilder().mitchell(3));
        report = "earlier lines\r\n";

        const TableCommandOutcome outcome = add(2);
        EXPECT_FALSE(outcome.stop);
        EXPECT_EQ(outcome.responseCode, 7);
        // 5 adds the table, 28 and 30 carry its group and pairs, each 14 carries one round, 8
        // activates the table and 12 sends the settings. The byte protocol goes without 28 and 30,
        // so group and movement info are checked for packets alone.
        EXPECT_EQ(codes(), protocol.packet ? (std::vector<int>{5, 28, 30, 14, 14, 14, 8, 12})
                                           : (std::vector<int>{5, 14, 14, 14, 8, 12}));
        EXPECT_EQ(report, "earlier lines\r\nAdding section A - table 2: OK\r\n" + kRound +
                              "1: OK\r\n" + kRound + "2: OK\r\n" + kRound + "3: OK\r\n");
        EXPECT_EQ(logLines("TMProLog.log").last(),
                  "Section A - table 2 added to server (3 rounds, 6 boards)");
        EXPECT_EQ(field(1, 2, "Status").toInt16(), 1);
        EXPECT_EQ(field(1, 2, "LogOnOff").toInt16(), 2);
        EXPECT_EQ(field(1, 1, "Status").toInt16(), 0);

        const sim::BaseStation::Table& table = held(2);
        EXPECT_TRUE(table.active);
        EXPECT_EQ(table.rounds.at(1).pairs, (PairNumbers{2, 2}));
        EXPECT_EQ(table.rounds.at(1).boards, (Bytes{3, 4}));
        EXPECT_EQ(table.rounds.at(3).pairs, (PairNumbers{2, 3}));
        EXPECT_EQ(table.rounds.at(3).boards, (Bytes{1, 2}));
        EXPECT_EQ(table.settings, BuildTableSettings(A, false, false));
        if (protocol.packet) {
            EXPECT_EQ(table.group, 1);
            EXPECT_EQ(table.movementInfo, (Bytes{2, 2, 0}));
        }
        OpenSession.SessionDatabase.close();
    }
}

TEST_F(TableLoading, ARemoveWritesItsRowOnceTheTableIsGone) {
    // The row is cleared when the table is gone, whether the command deleted it or the station did
    // not have it; a refusal keeps the row, since the station still holds the table. Only a real
    // deletion is logged, and with updateRow false it is logged although the row stays at 1.
    const struct Case {
        const char* name;
        bool held;  // the station holds the table
        int forced; // the station answers this instead (0: it carries the command out)
        bool updateRow;
        QString line;
        bool stop;
        int status; // Tables.Status afterwards (it was 1, LogOnOff 1)
        bool logged;
    } cases[] = {
        {"deleted", true, 0, true, "OK", false, 0, true},
        {"deleted, row kept", true, 0, false, "OK", false, 1, true},
        {"not there", false, 0, true, "table not in server", false, 0, false},
        {"refused", true, 12, true, "failed (Error: 12)", true, 1, false},
    };
    for (const Protocol& protocol : kProtocols) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(protocol.name) + ", " + c.name);
            useProtocol(protocol);
            db::Database& db = open(SessionBuilder().mitchell(3));
            // Both fields start from 1, so a cleared row, with Status 0 and LogOnOff 2, differs
            // from a kept one in both.
            db.execute(R"(UPDATE "Tables" SET "Status" = 1, "LogOnOff" = 1)");
            if (c.held)
                station().tables()[{1, 3}] = {};
            if (c.forced)
                station().inject(refusal(uint8_t(c.forced)));
            // The lines already in the log are counted before the call and skipped in the
            // comparison, so that earlier passes do not disturb it.
            const qsizetype logged = logLines("TMProLog.log").size();
            report.clear();

            db::Recordset row = tablesRow(1, 3);
            // A removal takes the section's link number where an add takes its ID; both are 1 for
            // section A.
            const TableCommandOutcome outcome =
                RemoveTableFromServer(SectionCode(1), 3, report, c.updateRow, row);
            EXPECT_THAT(codes(), testing::ElementsAre(6));
            EXPECT_EQ(outcome.stop, c.stop);
            EXPECT_EQ(report, "Deleting section A - table 3: " + c.line + "\r\n");
            EXPECT_EQ(field(1, 3, "Status").toInt16(), c.status);
            EXPECT_EQ(field(1, 3, "LogOnOff").toInt16(), c.status == 0 ? 2 : 1);
            EXPECT_EQ(logLines("TMProLog.log").mid(logged),
                      c.logged ? QStringList{"Section A - table 3 removed from server"}
                               : QStringList{});
            db.close();
        }
    }
}

// A table the base station holds already (the add's own first run, whose answer was lost, or an
// earlier load) is where the add leads: the table is loaded again whole and its row written.
TEST_F(TableLoading, AnAddOfATableTheBaseStationHoldsLoadsItAgain) {
    for (const Protocol& protocol : kProtocols) {
        SCOPED_TRACE(protocol.name);
        useProtocol(protocol);
        open(SessionBuilder().mitchell(3));
        // Round 7 stands for a leftover of an earlier load: three tables make three rounds, so a
        // load that merely overwrote rounds 1 to 3 would leave it behind.
        station().tables()[{1, 2}].rounds[7].boards = {9};

        EXPECT_FALSE(add(2).stop);
        EXPECT_TRUE(report.startsWith("Adding section A - table 2: OK (the base station held the "
                                      "table already: it is loaded again)\r\n" +
                                      kRound + "1: OK\r\n"))
            << report.toStdString();
        EXPECT_EQ(field(1, 2, "Status").toInt16(), 1);
        EXPECT_EQ(held(2).rounds.size(), 3u); // round 7 of the earlier load is gone
        EXPECT_EQ(held(2).rounds.at(1).boards, (Bytes{3, 4}));
        EXPECT_TRUE(held(2).active);
        EXPECT_EQ(held(2).settings, BuildTableSettings(A, false, false));
        OpenSession.SessionDatabase.close();
        report.clear();
    }
}

TEST_F(TableLoading, AnAddTheBaseStationRefusesLeavesTheRowAndSaysWhetherToGoOn) {
    // Only a full memory leaves stop false, so that the caller can go on with other tables. An
    // answer of 0 stands for no code from the station at all, and the case expects code 4 in the
    // line instead.
    const struct Case {
        const char* name;
        std::optional<bool> packet; // the protocol the case is for; both when none
        int answer;                 // 0: the answers are lost
        QString line;
        bool stop;
    } cases[] = {
        {"memory full", {}, 8, "Failed. Server memory full", false},
        {"unknown answer", {}, 12, "Failed. Unknown error (error code 12)", true},
        {"connection lost", false, 3, "Failed. Connection with server lost", true},
        // The packet framing gives up with its own code.
        {"no answer", true, 0, "Failed. Unknown error (error code 4)", true},
    };
    for (const Protocol& protocol : kProtocols) {
        for (const Case& c : cases) {
            if (c.packet && *c.packet != protocol.packet)
                continue;
            SCOPED_TRACE(std::string(protocol.name) + ", " + c.name);
            useProtocol(protocol);
            db::Database& db = open(SessionBuilder().mitchell(3).updateFromRound());
            // An add that succeeds would clear the 300 and set LogOnOff to 2, so both values show
            // that a refused add writes nothing to the row.
            db.execute(R"(UPDATE "Tables" SET "UpdateFromRound" = 300, "LogOnOff" = 1)");
            // A refusal can be queued at once, as the add is the next command; the loss of answers
            // is tied to command 5 having gone out.
            if (c.answer)
                station().inject(refusal(uint8_t(c.answer)));
            else
                injectAfterCommand(5, 1, lostAnswers());
            const qsizetype logged = logLines("TMProLog.log").size();
            report.clear();

            EXPECT_EQ(add(1).stop, c.stop);
            EXPECT_EQ(codes().back(), 5); // nothing after the refused add
            EXPECT_EQ(report, "Adding section A - table 1: " + c.line + "\r\n");
            EXPECT_EQ(field(1, 1, "Status").toInt16(), 0);
            EXPECT_EQ(field(1, 1, "LogOnOff").toInt16(), 1);
            EXPECT_EQ(field(1, 1, "UpdateFromRound").toInt16(), 300);
            EXPECT_EQ(logLines("TMProLog.log").size(), logged);
            db.close();
        }
    }
}

TEST_F(TableLoading, TheScoringProgramsRequestIsClearedUnlessItWaitsAndSetsTheSettingsFlag) {
    // 950 and 997 stay in the row and 1000 is cleared; none of them sets the flag. Of the others,
    // 256 to 511 set it, which means a quotient of 1 when divided by 256: 300 / 256 is 1, but 512
    // / 256 is 2. -256 does not set it, although bit 8 is set in its 16-bit form.
    const struct Case {
        int request;
        int after;
        bool flag; // bit 4 of settings byte 9 on a second-generation base station
    } cases[] = {{950, 950, false}, {997, 997, false}, {1000, 0, false}, {300, 0, true},
                 {256, 0, true},    {511, 0, true},    {512, 0, false},  {-256, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        useStation({});
        db::Database& db = open(SessionBuilder().mitchell(3).updateFromRound());
        db.execute(R"(UPDATE "Tables" SET "UpdateFromRound" = ?)", {c.request});

        add(1);
        EXPECT_EQ(field(1, 1, "UpdateFromRound").toInt16(), c.after);
        EXPECT_EQ(field(1, 2, "UpdateFromRound").toInt16(), c.request);
        EXPECT_EQ(held(1).settings, BuildTableSettings(A, false, c.flag));
        // Byte 9 counted from one is at index 8, and bit 4 has the value 16. The byte sent is
        // checked by itself, as the comparison above would not notice if BuildTableSettings left
        // the flag out.
        EXPECT_EQ((held(1).settings.at(8) & 16) != 0, c.flag);
        db.close();
    }
}

TEST_F(TableLoading, ATablesTableWithoutUpdateFromRoundHasNoRequest) {
    // The field is optional: an add that the base station took still gets its rounds and
    // terminal settings.
    open(SessionBuilder().mitchell(3));
    // Makes sure the builder left the field out; with it present the test would prove nothing.
    ASSERT_FALSE(FieldExists(OpenSession.SessionDatabase.tableDef("Tables"), "UpdateFromRound"));

    // The third argument asks for a terminal reset, which shows up as the second argument of
    // BuildTableSettings below.
    const TableCommandOutcome outcome = add(1, 0, true);
    EXPECT_FALSE(outcome.stop);
    EXPECT_EQ(codes(), (std::vector<int>{5, 28, 30, 14, 14, 14, 8, 12}));
    EXPECT_EQ(held(1).settings, BuildTableSettings(A, true, false));
    EXPECT_EQ(field(1, 1, "Status").toInt16(), 1);
}

TEST_F(TableLoading, RoundsWithoutPlayGoAsSuchInTheByteProtocolAndOnlyCountInThePacketProtocol) {
    for (const Protocol& protocol : kProtocols) {
        SCOPED_TRACE(protocol.name);
        useProtocol(protocol);
        // Round 2 seats the missing pair 3, round 3 has no north-south pair.
        db::Database& db = open(SessionBuilder().mitchell(3).missingPair(3));
        db.execute(R"(UPDATE "RoundData" SET "NSPair" = 0 WHERE "Table" = 1 AND "Round" = 3)");
        station().tables()[{1, 1}] = {};

        const RoundsSent sent = rounds(1);
        EXPECT_FALSE(sent.failed());
        // The three rounds count as sent, but the boards come from round 1 alone, 2 instead of 6.
        // The summary still lists the stored board ranges; round 3, whose north-south pair is 0,
        // appears as 999-999, while round 2 keeps its pairs 1-3.
        EXPECT_EQ(sent.rounds, 3);
        EXPECT_EQ(sent.boards, 2);
        EXPECT_EQ(sent.summary, ";1:1-1,1-2;2:1-3,3-4;3:999-999,5-6");
        EXPECT_EQ(report, kRound + "1: OK\r\n" + kRound + "2: OK\r\n" + kRound + "3: OK\r\n");
        if (protocol.packet) {
            EXPECT_EQ(commands(14).size(), 1u);
            EXPECT_EQ(held(1).rounds.size(), 1u);
        } else {
            ASSERT_EQ(commands(14).size(), 3u);
            EXPECT_EQ(held(1).rounds.at(2).pairs, (PairNumbers{1, 3}));
            EXPECT_EQ(held(1).rounds.at(3).pairs, (PairNumbers{999, 999}));
            EXPECT_TRUE(held(1).rounds.at(2).boards.empty());
            EXPECT_TRUE(held(1).rounds.at(3).boards.empty());
            // The frame ends with the pair bytes: no board follows.
            EXPECT_EQ(commands(14)[2].size(), 3u + 4u);
        }
        report.clear();
        db.close();
    }
}

TEST_F(TableLoading, ACustomBoardListTakesThePlaceOfTheRange) {
    db::Database& db = open(SessionBuilder().mitchell(3));
    db.execute(R"(UPDATE "RoundData" SET "CustomBoards" = '5,3,3' WHERE "Table" = 1 AND
                  "Round" = 2)");
    station().tables()[{1, 1}] = {};

    const RoundsSent sent = rounds(1);
    // The list 5,3,3 is sorted and loses its duplicate, so round 2 has two boards and the total
    // stays at six. The summary goes on showing the stored range, 3-4, and not the list.
    EXPECT_EQ(held(1).rounds.at(2).boards, (Bytes{3, 5}));
    EXPECT_EQ(sent.boards, 2 + 2 + 2);
    EXPECT_EQ(sent.summary, ";1:1-1,1-2;2:1-3,3-4;3:1-2,5-6");
}

// A custom list longer than one round's command carries (the packet protocol's command 14 has
// room for 53 boards) fails that round alone, named by table, round and field; the add goes on,
// and nothing of the list is sent. In English a sentence names it; in another language the texts
// table's words do, in that language's order.
TEST_F(TableLoading, ABoardListTooLongForOneCommandFailsItsRoundByName) {
    const struct {
        int language;
        const char* roundTwo;
    } cases[] = {
        {English, "Adding round 2: failed (Error: 6), RoundData, section 1, table 1, round 2, "
                  "field CustomBoards gives 60 boards, more than the 53 one round's command "
                  "carries."},
        {German, "Hinzufügen von Runde 2: fehlgeschlagen (Fehler: 6), RoundData, Gruppe 1, "
                 "Tisch 1, Runde 2 (CustomBoards): 60 Boards > 53"},
        {French, "Ajout du tour 2: échec (Erreur : 6), RoundData, Section 1, table 1, tour 2 "
                 "(CustomBoards): 60 donnes > 53"},
    };
    QStringList boards;
    // Boards 1 to 60 are all different and below 128, so normalising drops none and the list stays
    // above the limit of 53.
    for (int board = 1; board <= 60; ++board)
        boards << QString::number(board);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        db::Database& db = open(SessionBuilder().mitchell(3));
        db.execute(R"(UPDATE "RoundData" SET "CustomBoards" = ? WHERE "Table" = 1 AND "Round" = 2)",
                   {boards.join(',')});
        SetLanguage(c.language);
        report.clear();
        // The loop does not change the station, so the commands of the earlier languages are
        // counted first and subtracted.
        const size_t sentBefore = commands(14).size();

        EXPECT_FALSE(add(1).stop);
        // Back to English before the checks, since a failing ASSERT leaves the test at once and
        // would keep the other language for what runs after it.
        SetLanguage(English);
        EXPECT_EQ(commands(14).size() - sentBefore, 1u);
        const QStringList lines = report.split("\r\n");
        // The four pieces are the add, rounds 1 and 2, and the empty text after the last line
        // break. Round 3 has no line and no command: the failed round ends the sending of rounds,
        // while the add goes on to the settings.
        ASSERT_EQ(lines.size(), 4) << report.toStdString();
        EXPECT_EQ(lines[2], QString(18, ' ') + QString::fromUtf8(c.roundTwo));
        EXPECT_FALSE(held(1).settings.empty());
    }
}

TEST_F(TableLoading, EarlierRoundsCanBeSentAgainWithoutPlay) {
    useStation(ByteStationOptions());
    open(SessionBuilder().mitchell(3));
    station().tables()[{1, 1}] = {};

    // With the reset asked for, rounds 1 and 2 go out first with 999-999 in place of their pairs,
    // so the count is 3 although sending starts at round 3.
    const RoundsSent sent = rounds(1, 3, false, true);
    EXPECT_EQ(sent.rounds, 3);
    EXPECT_EQ(sent.summary, ";1:999-999,1-2;2:999-999,3-4;3:1-2,5-6");
    EXPECT_EQ(held(1).rounds.at(2).pairs, (PairNumbers{999, 999}));
    EXPECT_EQ(held(1).rounds.at(3).boards, (Bytes{5, 6}));

    report.clear();
    EXPECT_EQ(rounds(1, 3).summary, ";3:1-2,5-6");
    EXPECT_EQ(report, kRound + "3: OK\r\n");
}

TEST_F(TableLoading, ARefusedRoundEndsTheRoundsButTheAddGoesOn) {
    open(SessionBuilder().mitchell(3));
    // The fault waits for the first command 14, so round 1 is taken and round 2 is refused with
    // 13.
    injectAfterCommand(14, 1, refusal(13));

    EXPECT_FALSE(add(1).stop);
    // Two rounds were tried and the third was not, yet 8 and 12 follow: the table is activated
    // with the one round it has.
    EXPECT_EQ(codes(), (std::vector<int>{5, 28, 30, 14, 14, 8, 12}));
    EXPECT_EQ(report, "Adding section A - table 1: OK\r\n" + kRound + "1: OK\r\n" + kRound +
                          "2: failed (Error: 13)\r\n");
    EXPECT_EQ(logLines("TMProLog.log").last(),
              "Section A - table 1 added to server (1 rounds, 2 boards)");
    EXPECT_EQ(held(1).rounds.size(), 1u);
    EXPECT_FALSE(held(1).settings.empty());
}

TEST_F(TableLoading, APortThatGoesAwayStopsTheAddAndNothingMoreIsSent) {
    open(SessionBuilder().mitchell(3));
    // The port goes once the command for round 1 is out, so its answer does not come and the round
    // counts as failed. Unlike after a refused round, activation and settings are not tried.
    injectAfterCommand(14, 1, {sim::FaultKind::PortGone, 1});

    const TableCommandOutcome outcome = add(1);
    EXPECT_TRUE(outcome.stop);
    EXPECT_TRUE(outcome.portDead);
    EXPECT_EQ(codes(), (std::vector<int>{5, 28, 30, 14}));
    EXPECT_EQ(report, "Adding section A - table 1: OK\r\n" + kRound + "1: failed (Error: 4)\r\n");
    EXPECT_EQ(field(1, 1, "Status").toInt16(), 1); // the base station took the table
    EXPECT_EQ(logLines("TMProLog.log").last(),
              "Section A - table 1 added to server (0 rounds, 0 boards)");
}

TEST_F(TableLoading, MissingMovementIsWaitedForOnceAndThenNamed) {
    // The alarm makes the text longer and the icon Critical. A quiet request leaves out both the
    // wait and the message, even with the alarm asked for; rows that arrive during the wait are
    // sent and need no message.
    const struct Case {
        const char* name;
        bool alarm;
        int16_t requestCode;
        bool arrivesDuringPause;
        bool paused;
        QString message; // empty: none
        PromptIcon icon;
    } cases[] = {
        {"plain", false, 0, false, true, "No movement data available for table A2.",
         PromptIcon::Exclamation},
        {"alarm", true, 0, false, true,
         "No movement data available for table A2.\r\rCheck in menu Session - Edit movement "
         "whether there is movement data available for this table.",
         PromptIcon::Critical},
        {"quiet request", true, QuietMovementRequest, false, false, "", PromptIcon::None},
        {"written meanwhile", false, 0, true, true, "", PromptIcon::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useStation({});
        db::Database& db = open(SessionBuilder().mitchell(3));
        db.execute(R"(CREATE TEMP TABLE "Saved" AS SELECT * FROM "RoundData" WHERE "Table" = 2)");
        db.execute(R"(DELETE FROM "RoundData" WHERE "Table" = 2)");
        pauses.pauses.clear();
        // Runs inside the wait, in place of the scoring program writing its movement. It holds db
        // and c by reference, so each pass must set it anew before rounds are sent.
        pauses.during = [&db, &c] {
            if (c.arrivesDuringPause)
                db.execute(R"(INSERT INTO "RoundData" SELECT * FROM temp."Saved")");
        };
        tmtest::prompts().clear();
        if (!c.message.isEmpty())
            tmtest::prompts().answerMessage(PromptResult::Ok);
        station().tables()[{1, 2}] = {};

        const RoundsSent sent = rounds(2, 1, c.alarm, false, c.requestCode);
        // One wait of four seconds: the movement is looked for once more and not in a loop.
        EXPECT_EQ(pauses.pauses, c.paused ? std::vector<std::chrono::milliseconds>{4000ms}
                                          : std::vector<std::chrono::milliseconds>{});
        if (c.message.isEmpty()) {
            EXPECT_TRUE(tmtest::prompts().messages().empty());
        } else {
            ASSERT_EQ(tmtest::prompts().messages().size(), 1u);
            EXPECT_EQ(tmtest::prompts().messages()[0].text, c.message);
            EXPECT_EQ(tmtest::prompts().messages()[0].icon, c.icon);
        }
        EXPECT_EQ(sent.rounds, c.arrivesDuringPause ? 3 : 0);
        db.close();
    }
}

TEST_F(TableLoading, ATableWithoutMovementIsStillMadeActiveWithItsSettings) {
    db::Database& db = open(SessionBuilder().mitchell(3));
    db.execute(R"(DELETE FROM "RoundData" WHERE "Table" = 2)");
    tmtest::prompts().answerMessage(PromptResult::Ok);

    EXPECT_FALSE(add(2).stop);
    // There is no 14, as there is no round to send; the other commands are those of a full add.
    EXPECT_EQ(codes(), (std::vector<int>{5, 28, 30, 8, 12}));
    EXPECT_EQ(report, "Adding section A - table 2: OK\r\n");
    EXPECT_EQ(logLines("TMProLog.log").last(),
              "Section A - table 2 added to server (0 rounds, 0 boards)");
    // The four seconds of waiting show on the test clock, so the add did wait for movement before
    // it went on.
    EXPECT_EQ(tmtest::testClock().now().time(), QTime(20, 0, 4));
}
