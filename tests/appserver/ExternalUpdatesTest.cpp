/*
 * Checks ProcessExternalUpdates, which takes the ReceivedData rows flagged for it, sends them to
 * the base station in ID order, clears their flags and queues those of published sessions for the
 * app server. The fixture puts a simulated base station behind the server port, so the tests can
 * compare the flags in the database with the scores the station holds and the commands it has
 * executed. One call may stop before all rows are done and then returns true, so most tests go
 * through forward(), which repeats it.
 */
#include "PublicationFixture.h"
#include "appserver/ProcessExternalUpdates.h"
#include "basestation/BaseStation.h"
#include "basestation/StationPort.h"
#include "common/ProgramState.h"
#include "common/Settings.h"
#include "database/SessionOpenHooks.h"
#include "link/LinkPorts.h"
#include "link/LinkState.h"
#include "platform/LongStep.h"
#include "platform/SettingsStore.h"
#include "session/LiveSessionState.h"
#include "session/provisioning/ProvisioningServices.h"
#include "support/DrivenClock.h"

#include <QCoreApplication>
#include <algorithm>
#include <functional>
#include <vector>

namespace tally {
namespace {

using tmtest::ResultRow;

// The app session with a base station in-process that serves round 1 of tables 1 and 2 of
// every section, boards 1 to 4, and app publication switched on.
class ExternalUpdates : public tmtest::PublicationTest {
protected:
    ExternalUpdates() {
        SessionOpenHooks hooks;
        InstallProvisioningServices(hooks); // the section table's services
        setSetting("AppPublication", "yes");
        // The link state takes its firmware and protocol level from the simulated station, so that
        // the two agree.
        StationLink.PacketMode = 1;
        StationLink.ServerFirmwareText = station.options().firmware;
        StationLink.ServerProtocolLevel = station.options().protocolLevel;
        port.open();
        LinkPorts::installServer(&port);
        for (int section = 1; section <= 4; ++section)
            for (int table = 1; table <= 2; ++table) {
                sim::BaseStation::Table held;
                held.rounds[1].pairs = {1, 1};
                held.rounds[1].boards = {1, 2, 3, 4};
                // The station knows a section by its code, not its number, so the session's
                // section table must be loaded before this loop runs.
                station.tables()[{code(section), table}] = held;
            }
        // A fresh set for each test, so that a board found in it was put there by this test's own
        // rows.
        OpenSession.UpdatedBoards = std::make_unique<cUpdatedBoards>();
    }
    // LinkPorts keeps a pointer to the member port, which is destroyed right after this body.
    ~ExternalUpdates() override { LinkPorts::installServer(nullptr); }

    static int code(int section) { return RunningSession.SectionTable[section].SectionCode; }
    // The score the base station holds for round 1.
    bool holds(int section, int table, int board) {
        return station.tables()[{code(section), table}].rounds[1].scores.contains(board);
    }
    // A column name cannot be a bound parameter, so it is put into the SQL text, while the ID is
    // bound. Flags are stored as -1, and toBool takes a nonzero number as true.
    static bool flagged(int id, const QString& field = "ExternalUpdate") {
        return OpenSession.SessionDatabase
            .lookup(QString(R"(SELECT "%1" FROM "ReceivedData" WHERE "ID"=?)").arg(field), {id})
            .toBool();
    }
    // Counts the commands whose first byte is 17, the command that carries a row to the station.
    int scoreCommands() const {
        return int(std::count_if(station.executed().begin(), station.executed().end(),
                                 [](const Bytes& command) { return command[0] == 17; }));
    }
    // A call at a time until no row is left for the next.
    void forward(bool external = true) {
        // This ends only if a call also returns false when the link fails or when the flagged rows
        // left are not this computer's to send.
        while (ProcessExternalUpdates(external, *queue)) {
        }
    }

    // Declared before the port, which refers to it, so it is also destroyed after it.
    sim::BaseStation station;
    sim::StationPort port{station};
};

TEST_F(ExternalUpdates, TheFlagFieldByKindAndInstance) {
    struct Case {
        bool external;
        bool partnerInstance; // started with "/pa"
        const char* field;
    };
    // External updates use ExternalUpdate in either instance. Otherwise the partner instance reads
    // Processed1 and the other one Processed2.
    for (const Case c : {Case{true, false, "ExternalUpdate"}, Case{true, true, "ExternalUpdate"},
                         Case{false, true, "Processed1"}, Case{false, false, "Processed2"}}) {
        SCOPED_TRACE(c.field);
        OpenSession.SessionDatabase.execute(R"(DELETE FROM "ReceivedData")");
        const QStringList fields{"ExternalUpdate", "Processed1", "Processed2"};
        QList<int> ids;
        // One row for each field, on boards 1 to 3, so the board that reaches the station tells
        // which field was read: Processed2 has index 2, hence board 3. Section 4 is not shown in
        // the app, which keeps uploads out of this test.
        for (int i = 0; i < 3; ++i)
            ids << tmtest::PublicationTest::addResult(
                {.section = 4, .board = i + 1, .flag = fields[i]});
        ProgramStatus.ConcurrentInstanceMode = c.partnerInstance;
        forward(c.external);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(flagged(ids[i], fields[i]), fields[i] != c.field) << fields[i].toStdString();
        EXPECT_EQ(holds(4, 1, fields.indexOf(c.field) + 1), true);
    }
    // One command for each of the four cases. The station keeps the boards of earlier cases, so
    // this count is what shows that no other row was sent.
    EXPECT_EQ(scoreCommands(), 4);
}

TEST_F(ExternalUpdates, RowsGoToTheBaseStationInIdOrderAndPublishedOnesToTheQueue) {
    // Gives the erasure entry for board 2 a score to remove.
    station.tables()[{code(1), 1}].rounds[1].scores[2] = {35, 194, 42};
    const int played =
        addResult({.board = 1, .pairNS = 3, .pairEW = 5, .declarer = 3, .flag = "ExternalUpdate"});
    const int erasure = addResult({.board = 2, .erased = true, .flag = "ExternalUpdate"});
    const int otherSession = addResult({.section = 3, .board = 3, .flag = "ExternalUpdate"});
    const int unpublished = addResult({.section = 4, .board = 4, .flag = "ExternalUpdate"});
    forward();

    EXPECT_TRUE(holds(1, 1, 1));
    EXPECT_FALSE(holds(1, 1, 2));
    EXPECT_TRUE(holds(3, 1, 3));
    EXPECT_TRUE(holds(4, 1, 4));
    for (const int id : {played, erasure, otherSession, unpublished})
        EXPECT_FALSE(flagged(id));
    // Only boards of published sessions are noted as updated; section 4 reaches the station but is
    // not noted.
    EXPECT_TRUE(OpenSession.UpdatedBoards->BoardNumberExists(1, 1));
    EXPECT_TRUE(OpenSession.UpdatedBoards->BoardNumberExists(3, 3));
    EXPECT_FALSE(OpenSession.UpdatedBoards->BoardNumberExists(4, 4));
    EXPECT_TRUE(RunningSession.RankingsDirty);
    // One queue entry a session, the erasure entry left out of the results.
    EXPECT_EQ(operations(),
              QStringList({"IsSessionAlive", "UpdateBoardResults", "UpdateBoardResults"}));
    const QStringList log = appLog();
    // The count is of items, two for each played row. The erasure entry adds none, so session 1
    // has 2 from its two rows, just as session 2 has from its one.
    EXPECT_TRUE(log.contains(
        "Board results uploaded; GUID={G1}; colboardresults.count=2; queue=1/2; attempt=1; "
        "success=True"));
    EXPECT_TRUE(log.contains(
        "Board results uploaded; GUID={G2}; colboardresults.count=2; queue=2/2; attempt=1; "
        "success=True"));
}

TEST_F(ExternalUpdates, NoFlaggedRowSendsNothingAndConnectsNowhere) {
    // The row exists but carries no flag, so the pass must leave it alone.
    const int id = addResult({});
    forward();
    EXPECT_EQ(scoreCommands(), 0);
    EXPECT_TRUE(m_server.requests().empty());
    EXPECT_FALSE(RunningSession.RankingsDirty);
    EXPECT_FALSE(flagged(id));
}

TEST_F(ExternalUpdates, InProgramModeOneOnlyThisComputersTables) {
    SettingsStore::save(kSettingsApp, "Settings", "Programmode", "1");
    OpenSession.ThisClientID = 1;
    const int otherComputer = addResult({.table = 2, .board = 1, .flag = "ExternalUpdate"});
    const int own = addResult({.table = 1, .board = 2, .flag = "ExternalUpdate"});
    forward();
    EXPECT_FALSE(holds(1, 2, 1));
    // The skipped row keeps its flag, so it is still there for the computer its table belongs to.
    EXPECT_TRUE(flagged(otherComputer));
    EXPECT_TRUE(holds(1, 1, 2));
    EXPECT_FALSE(flagged(own));
}

// The scoring program changes a forwarded row and flags an older one while the pass runs: the
// pass clears neither, and the next one forwards both.
TEST_F(ExternalUpdates, ARowFlaggedAgainMeanwhileIsForwardedNextTime) {
    const int older = addResult({.board = 1});
    const int changed = addResult({.board = 2, .flag = "ExternalUpdate"});
    const sim::BaseStation::Command standard = station.command(17);
    // The change is made while the row is at the station, after it was read and before its flag
    // would be cleared. The exchange on done makes it happen once; otherwise the second pass would
    // flag the rows again.
    station.setCommand(17, [&, standard, done = false](sim::BaseStation& s,
                                                       const Bytes& command) mutable {
        if (!std::exchange(done, true))
            OpenSession.SessionDatabase.execute(
                R"(UPDATE "ReceivedData" SET "Contract"='5 S', "ExternalUpdate"=-1 WHERE "ID"<=?)",
                {changed});
        return standard(s, command);
    });
    forward();
    EXPECT_TRUE(flagged(older));
    EXPECT_TRUE(flagged(changed));
    forward();
    EXPECT_FALSE(flagged(older));
    EXPECT_FALSE(flagged(changed));
    // One command in the first pass and two in the second.
    EXPECT_EQ(scoreCommands(), 3);
}

// A call is one short step of the main loop: it ends after the row under way once its bound has
// passed (each row here takes just over half of it) or as soon as a close waits, and leaves the
// rows behind flagged for the next call.
TEST_F(ExternalUpdates, ACallEndsAtItsBoundOrForAWaitingClose) {
    tmtest::DrivenClock clock;
    const sim::BaseStation::Command standard = station.command(17);
    std::function<void()> duringRow;
    station.setCommand(17, [&](sim::BaseStation& s, const Bytes& command) {
        // Two rows take at least one millisecond more than the bound, one row does not reach it,
        // so a call handles exactly two.
        clock.advanceMs(kExternalStepMs / 2 + 1);
        if (duringRow)
            duringRow();
        return standard(s, command);
    });
    std::vector<int> rows;
    for (int board = 1; board <= 4; ++board)
        rows.push_back(addResult({.board = board, .flag = "ExternalUpdate"}));
    const auto stillFlagged = [&rows] {
        return int(std::count_if(rows.begin(), rows.end(), [](int id) { return flagged(id); }));
    };

    EXPECT_TRUE(ProcessExternalUpdates(true, *queue));
    EXPECT_EQ(stillFlagged(), 2);
    // This call also uses up its time, but no row is left, so it returns false.
    EXPECT_FALSE(ProcessExternalUpdates(true, *queue));
    EXPECT_EQ(stillFlagged(), 0);

    for (const int id : rows)
        OpenSession.SessionDatabase.execute(
            R"(UPDATE "ReceivedData" SET "ExternalUpdate"=-1 WHERE "ID"=?)", {id});
    int closes = 0;
    {
        const LongStep tick(StepKind::MainLoopTick);
        // Asks for a close while the tick is still running, so the close has to wait and the call
        // must stop after this row.
        duringRow = [&closes] { LongStep::closeAfterSteps("close", [&closes] { ++closes; }); };
        EXPECT_TRUE(ProcessExternalUpdates(true, *queue));
        EXPECT_EQ(stillFlagged(), 3) << "rows sent while a close waited";
        EXPECT_EQ(closes, 0);
    }
    // The waiting close arrives through the event loop once the tick has ended, so the posted
    // events are delivered by hand.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(closes, 1);
    // Otherwise each further row would ask for a close again.
    duringRow = nullptr;
    forward();
    EXPECT_EQ(stillFlagged(), 0);
    // Four rows at first, one before the close, and the three that were left.
    EXPECT_EQ(scoreCommands(), 8);
}

TEST_F(ExternalUpdates, ALinkFailureKeepsTheRowFlaggedAndARefusalIsLogged) {
    const int first = addResult({.board = 1, .flag = "ExternalUpdate"});
    const int second = addResult({.board = 2, .flag = "ExternalUpdate"});
    {
        // A base station that goes away at the first byte.
        sim::BaseStation gone;
        gone.inject({sim::FaultKind::PortGone, 1});
        sim::StationPort gonePort(gone);
        gonePort.open();
        LinkPorts::installServer(&gonePort);
        forward();
        // Put back before gonePort goes out of scope, because LinkPorts holds only a pointer to
        // it.
        LinkPorts::installServer(&port);
    }
    EXPECT_TRUE(flagged(first));
    EXPECT_TRUE(flagged(second));

    station.inject({sim::FaultKind::ForceResponse, 1, 1, 10});
    forward();
    // A refused row loses its flag too: it is logged and not sent again, and the rows after it
    // still go out.
    EXPECT_FALSE(flagged(first));
    EXPECT_FALSE(flagged(second));
    EXPECT_FALSE(holds(1, 1, 1));
    EXPECT_TRUE(holds(1, 1, 2));
    EXPECT_TRUE(log("ErrLog.log")
                    .contains(QString("the base station refused the result; ID=%1; "
                                      "ResponseCode=10")
                                  .arg(first)));
}

} // namespace
} // namespace tally
