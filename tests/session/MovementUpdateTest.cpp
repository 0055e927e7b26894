// Replacing a table's movement from a round on, against the simulated base station. The
// builder's Mitchell of seven tables plays seven rounds of two boards a table.

#include "session/MovementUpdate.h"

#include "session/TableLoading.h"
#include "session/TableSettings.h"
#include "session/provisioning/LoadingFixture.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace tally;
using tmtest::SessionBuilder;

namespace {

const SectionId A(1);
// Beginnings of the report lines for table 2, the table most tests load; what follows the colon is
// the outcome of that step.
const QString kUpdated = "Updating movement section A - table 2: ";
const QString kDeleted = "Deleting old movement data section A - table 2: ";

// Loads one table into the simulated station and then looks only at what the update adds.
// openLoaded must come first in a test, since it sets up the station and the mark that sentSince
// counts from.
class MovementUpdate : public tmtest::Loading {
protected:
    // The session open with table `table` loaded; the commands of the load are left out of
    // sentSince().
    void openLoaded(bool packet, int16_t table = 2) {
        useStation(packet ? sim::StationOptions{} : ByteStationOptions());
        open(SessionBuilder().mitchell(7));
        db::Recordset row = tablesRow(1, table);
        // The load's own report is dropped, so `report` holds only what the update wrote.
        QString ignored;
        AddTableToServer(A, table, ignored, row, false, 0);
        // Taken after the load; an earlier mark would count the load's commands as the update's.
        m_loaded = station().executed().size();
    }
    // The first byte of each executed command is its code; the rest of the command is left out, so
    // tests compare codes and their order only.
    std::vector<int> sentSince() {
        std::vector<int> sent;
        const std::vector<Bytes>& all = station().executed();
        for (size_t i = m_loaded; i < all.size(); ++i)
            sent.push_back(all[i].at(0));
        return sent;
    }
    // The station answers every command `code` with `response` without carrying it out.
    void answer(uint8_t code, uint8_t response) {
        station().setCommand(code, [response](sim::BaseStation&, const Bytes&) {
            return sim::Reply{response, {}};
        });
    }
    // Tables are keyed by section and table number, here always section 1. at() fails the test
    // with an exception if the station does not hold the table.
    const sim::BaseStation::Table& held(int table) { return station().tables().at({1, table}); }

    QString report;

private:
    size_t m_loaded = 0;
};

struct MovementCase {
    const char* name;
    bool packet;
    // May carry a flag of 256 on top of the round: 261 is round 5 with the flag.
    int16_t fromRound;
    bool wholeMovement;
    bool deleteOnly;
    int refusedCode; // a command the station answers with `refusal`, 0 none
    uint8_t refusal;
    std::vector<int> commands;
    // The update takes the round by reference and strips the flag, so 261 comes back as 5; a
    // refused value such as 256 comes back unchanged.
    int16_t roundAfter; // the caller's variable afterwards
    QString report;
};

} // namespace

TEST_F(MovementUpdate, SendsTheCommandsInOrderAndReportsEachStep) {
    const QString round = QString(18, ' ') + "Adding round ";
    // The lines for `from` up to 7, the last round of the built movement: rounds(5) gives three
    // lines.
    const auto rounds = [&round](int from) {
        QString lines;
        for (int r = from; r <= 7; ++r)
            lines += round + QString::number(r) + ": OK\r\n";
        return lines;
    };
    // Code 14 is sent once for each round added: three times from round 5, seven times from round
    // 1 or for a whole movement, and not at all for a deletion only. The flag adds 12 and 19
    // before the closing 8, starting at round 1 adds 30, and the byte protocol case has no 13.
    // Refusing 9 or 15 ends the update at once, without the 8; but 15 answered with 13 only
    // changes the deletion's line, and the rounds are still sent.
    const MovementCase cases[] = {
        {"from round 5",
         true,
         5,
         false,
         false,
         0,
         0,
         {9, 15, 14, 14, 14, 13, 8},
         5,
         kDeleted + "OK\r\n" + rounds(5) + kUpdated + "OK\r\n"},
        {"261: round 5 with the flag",
         true,
         261,
         false,
         false,
         0,
         0,
         {9, 15, 14, 14, 14, 13, 12, 19, 8},
         5,
         kDeleted + "OK\r\n" + rounds(5) + kUpdated + "OK\r\n"},
        {"delete only", true, 5, false, true, 0, 0, {9, 15, 13, 8}, 5, kDeleted + "OK\r\n"},
        {"byte protocol, whole movement from 4",
         false,
         4,
         true,
         false,
         0,
         0,
         {9, 15, 14, 14, 14, 14, 14, 14, 14, 8},
         4,
         kDeleted + "OK\r\n" + rounds(1) + kUpdated + "OK\r\n"},
        {"from round 1 sends the starting pairs",
         true,
         1,
         false,
         false,
         0,
         0,
         {9, 15, 14, 14, 14, 14, 14, 14, 14, 30, 13, 8},
         1,
         kDeleted + "OK\r\n" + rounds(1) + kUpdated + "OK\r\n"},
        {"15 answered 13",
         true,
         5,
         false,
         false,
         15,
         13,
         {9, 15, 14, 14, 14, 13, 8},
         5,
         kDeleted + "data not available for round 5 and higher\r\n" + rounds(5) + kUpdated +
             "OK\r\n"},
        {"15 refused",
         true,
         5,
         false,
         false,
         15,
         10,
         {9, 15},
         5,
         kUpdated + "failed (Error: 2)\r\n"},
        {"9 refused", true, 5, false, false, 9, 10, {9}, 5, kUpdated + "failed (Error: 1)\r\n"},
        {"8 refused",
         true,
         5,
         false,
         true,
         8,
         10,
         {9, 15, 13, 8},
         5,
         kDeleted + "OK\r\n" + kUpdated + "failed (Error: 3)\r\n"},
        {"256 refused before anything is sent",
         true,
         256,
         false,
         false,
         0,
         0,
         {},
         256,
         kUpdated + "failed (Error: 6) round 256\r\n"},
        {"600 refused before anything is sent",
         true,
         600,
         false,
         false,
         0,
         0,
         {},
         600,
         kUpdated + "failed (Error: 6) round 600\r\n"},
    };
    for (const MovementCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Opened anew for each case, because the previous one has changed the station's rounds and
        // may have replaced an answer.
        openLoaded(c.packet);
        // Set after the load, so that only the update meets the refusal.
        if (c.refusedCode != 0)
            answer(uint8_t(c.refusedCode), c.refusal);
        // The cases share one fixture object, and text left from the previous case must not reach
        // the comparison.
        report.clear();
        int16_t fromRound = c.fromRound;

        UpdateTableMovement(A, 2, fromRound, report, c.wholeMovement, c.deleteOnly, false);

        // Compares the whole sequence, so an extra, missing or misplaced command fails; for rounds
        // 256 and 600 it must be empty.
        EXPECT_EQ(sentSince(), c.commands);
        EXPECT_EQ(fromRound, c.roundAfter);
        EXPECT_EQ(report, c.report);
    }
}

TEST_F(MovementUpdate, LeavesTheTableInPlayWithItsNewRoundsAndLogsTheUpdate) {
    openLoaded(true);
    // The scoring program moves the east-west pair of round 6.
    OpenSession.SessionDatabase.execute(
        R"(UPDATE "RoundData" SET "EWPair" = 7 WHERE "Table" = 2 AND "Round" = 6)");
    // 256 + 6: the flag with round 6.
    int16_t fromRound = 262;
    UpdateTableMovement(A, 2, fromRound, report, false, false, true);

    const sim::BaseStation::Table& table = held(2);
    EXPECT_TRUE(table.active);
    // The built movement has east-west pair 4 here (2 - 5, wrapped round seven tables), so 7 shows
    // that the changed row was read again and sent.
    EXPECT_EQ(table.rounds.at(6).pairs, (PairNumbers{2, 7}));
    EXPECT_EQ(table.rounds.count(5), 1u); // before the from-round: kept
    EXPECT_EQ(table.settings, BuildTableSettings(A, false, true));
    // The line gives the round without the flag. Two rounds of two boards make the 4 boards, and
    // each round follows as round:pairs,boards; round 7 keeps its built pair 3.
    EXPECT_EQ(logLines("TMProLog.log").last(),
              "Section A - table 2 movement updated from round 6 (2 rounds, 4 boards;6:2-7,13-14;"
              "7:2-3,1-2, Manual update)");
}

TEST_F(MovementUpdate, DeleteOnlyEndsTheMovementBeforeTheRoundAndWritesNoLogLine) {
    openLoaded(true);
    // Counted after the load, which may write lines of its own.
    const qsizetype logged = logLines("TMProLog.log").size();
    int16_t fromRound = 4;
    UpdateTableMovement(A, 2, fromRound, report, false, true, false);

    const sim::BaseStation::Table& table = held(2);
    EXPECT_TRUE(table.active);
    // Of the seven rounds, 4 to 7 are gone and 1 to 3 remain.
    EXPECT_EQ(table.rounds.size(), 3u);
    EXPECT_EQ(logLines("TMProLog.log").size(), logged);
}

TEST_F(MovementUpdate, AnIdleTableGetsNoStartingPairs) {
    openLoaded(true, 3);
    // Emptied only after the load, so it is the update that has to notice that nobody sits here in
    // round 1.
    OpenSession.SessionDatabase.execute(
        R"(UPDATE "RoundData" SET "NSPair" = 0, "EWPair" = 0 WHERE "Table" = 3 AND "Round" = 1)");
    int16_t fromRound = 1;
    UpdateTableMovement(A, 3, fromRound, report, false, false, false);

    const std::vector<int> sent = sentSince();
    // Starting at round 1 otherwise sends 30, as the case table above shows; without pairs it must
    // be left out, while the update still runs to its closing 8.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), 30), 0);
    EXPECT_EQ(sent.back(), 8);
}

// A table whose rounds are gone from the session: the notice says there is no movement, and the
// report says the same; nothing was updated, so no log line; the table is back in play.
TEST_F(MovementUpdate, ATableWithoutMovementIsReportedAsSuch) {
    // Loaded while the movement still exists, so the station has old rounds to delete when the
    // session no longer has any.
    openLoaded(true);
    OpenSession.SessionDatabase.execute(R"(DELETE FROM "RoundData" WHERE "Table" = 2)");
    const qsizetype logged = logLines("TMProLog.log").size();
    // Queued beforehand, because the notice appears during the update and needs its answer there.
    tmtest::prompts().answerMessage(PromptResult::Ok);
    int16_t fromRound = 5;
    UpdateTableMovement(A, 2, fromRound, report, false, false, true);

    const QString none = "No movement data available for table A2.";
    // An assertion, since the next line reads the first message.
    ASSERT_EQ(tmtest::prompts().messages().size(), 1u);
    EXPECT_TRUE(tmtest::prompts().messages()[0].text.startsWith(none));
    // The deletion succeeds and is reported before the missing movement is found, so both lines
    // appear.
    EXPECT_EQ(report, kDeleted + "OK\r\n" + kUpdated + none + "\r\n");
    EXPECT_EQ(logLines("TMProLog.log").size(), logged);
    EXPECT_TRUE(held(2).active);
}
