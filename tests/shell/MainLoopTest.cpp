// The main loop's ticks, driven one by one with the subsystems it calls as fakes and a base
// station in-process for the keep-alive.

#include "ShellFixture.h"

#include "appserver/AppServerFixture.h"
#include "appserver/AppServerStandIn.h"
#include "appserver/QueuedAppPublication.h"
#include "appserver/RankingsPublication.h"
#include "appserver/UploadNewSessionToAppServer.h"
#include "appserver/frmAppUploadStatus.h"
#include "common/ValueCrypto.h"
#include "fixtures/FaultyDisk.h"

#include "LogLines.h"
#include "ShellFakes.h"

#include "common/Log.h"
#include "common/ProgramState.h"
#include "common/Settings.h"
#include "database/DatabaseUtilities.h"
#include "database/SessionHandle.h"
#include "link/LinkState.h"
#include "platform/LongStep.h"
#include "platform/SettingsStore.h"
#include "platform/WindowWait.h"
#include "session/LiveSessionState.h"
#include "session/SectionTable.h"
#include "session/StepPause.h"
#include "session/intake/SessionStatus.h"
#include "shell/MainLoop.h"
#include "shell/SessionWork.h"
#include "shell/ShellState.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <gmock/gmock.h>

using namespace tally;
using namespace tmtest;

namespace {

class RecordingHost final : public LoopHost {
public:
    void detectServer(bool onSplash) override {
        calls << QStringLiteral("detectServer(%1)").arg(onSplash);
        if (onDetect)
            onDetect();
    }
    bool onlyMainWindowOpen() const override {
        return window ? window->onlyMainWindowOpen() : onlyMain;
    }
    bool baseStationWindowOpen() const override { return stationWindow; }
    void showBatteryLevel() override { calls << "battery:" + StationLink.ServerBatteryText; }
    // The real window keeps a close asked for inside a step of the program's own until the step
    // has ended; `TimerBusy` marks a tick exactly as long as its step.
    void closeByItself() override {
        calls << QStringLiteral("closeByItself(busy=%1,kept=%2)")
                     .arg(ShellStatus.TimerBusy)
                     .arg(LongStep::underWay());
    }

    QStringList calls;
    bool onlyMain = true;
    const frmMain* window = nullptr; // the real window says what is open
    bool stationWindow = false;
    std::function<void()> onDetect;
};

class MainLoopTest : public ::testing::Test {
protected:
    MainLoopTest() {
        StationLink.PacketMode = 1;
        StationLink.ServerFound = true;
        ProgramStatus.ServerConnected = true;
    }
    void openSession() {
        QString path =
            SessionBuilder().mitchell(2).clientOptions().client(GetLocalComputerName()).build();
        ContinueSession(path);
        ASSERT_TRUE(OpenSession.SessionOpen);
    }
    // A session whose tables take table-update requests, for the program's own read pass.
    static void openReadingSession() {
        StationLink.ServerFirmwareText = "1.2.7";
        QString path = SessionBuilder()
                           .mitchell(2)
                           .clientOptions()
                           .updateFromRound()
                           .client(GetLocalComputerName())
                           .build();
        ContinueSession(path);
        if (OpenSession.SessionOpen)
            LoadSectionTable();
    }
    // Runs ticks; each must leave the timer running and no tick marked busy.
    void ticks(int count) {
        for (int i = 0; i < count; ++i) {
            loop.timServerCommunication_Timer();
            ASSERT_FALSE(ShellStatus.TimerBusy);
        }
    }
    static void setting(const char* section, const char* key, const QString& value) {
        SettingsStore::save(kSettingsApp, section, key, value);
    }

    StationOnPort line;
    ShellServices services;
    ShellFakes fakes{services};
    RecordingHost host;
    MainLoop loop{host, services};
};

TEST_F(MainLoopTest, HousekeepingComesFirstThenTheTicksAlternate) {
    openSession();
    ticks(1);
    EXPECT_THAT(line.executedCodes(), testing::ElementsAre(18)); // the keep-alive
    EXPECT_EQ(host.calls, QStringList({"battery:AC mains adaptor"}));
    EXPECT_TRUE(loop.NextTickReads);
    EXPECT_EQ(fakes.count("readServerData"), 0);
    EXPECT_TRUE(loop.communicationTimer().isActive());

    ticks(1);
    EXPECT_EQ(fakes.calls.mid(fakes.calls.size() - 2),
              QStringList({"setServerReadStatus(1)", "readServerData"}));
    EXPECT_FALSE(loop.NextTickReads);
    ticks(2);
    EXPECT_EQ(line.executedCodes(), QList<int>({18, 18}));
    EXPECT_EQ(fakes.count("readServerData"), 2);
    EXPECT_EQ(fakes.count("setServerReadStatus"), 1);
}

// A pass that ends at its bound with records still queued is one short step: the main loop has
// its events (input, a close) and then the ticks go on, in their turns, until a pass reads the
// queue empty; none of them runs inside a wait.
TEST_F(MainLoopTest, APassThatLeftRecordsQueuedIsFollowedAtOnceFromTheMainLoop) {
    openSession();
    fakes.passesLeftQueued = 2;
    loop.NextTickReads = true;
    loop.communicationTimer().start();
    ticks(1);
    EXPECT_EQ(fakes.count("readServerData"), 1);
    {
        const WindowWait wait(WaitKind::DiskSync);
        wait.yield();
        EXPECT_EQ(fakes.count("readServerData"), 1) << "the next tick inside a wait";
    }
    // Each turn of the main loop takes the window system's events after its calls for later,
    // and none in a turn whose call ran a wait: a tick comes in the turn after the next.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(line.executedCodes().isEmpty()) << "the next tick in the very next turn";
    for (int round = 0; round < 11; ++round)
        QCoreApplication::sendPostedEvents();
    EXPECT_EQ(fakes.count("readServerData"), 3) << "read until a pass read the queue empty";
    EXPECT_EQ(line.executedCodes(), QList<int>({18, 18})) << "housekeeping in its turns";
    EXPECT_TRUE(loop.communicationTimer().isActive());
}

TEST_F(MainLoopTest, NothingIsReadWithoutASession) {
    fakes.reading = true; // switched on before the session closed
    ticks(4);
    EXPECT_EQ(fakes.count("readServerData"), 0);
    EXPECT_EQ(fakes.count("setServerReadStatus"), 0);
    EXPECT_EQ(loop.RankingsTicks, 0);
}

TEST_F(MainLoopTest, CountedWorkComesEveryTenthFifteenthAndHundredEleventhTick) {
    openSession();
    RunningSession.ConcurrentInstanceStarted = true;
    fakes.queueWaiting = true;
    ticks(110);
    EXPECT_EQ(fakes.count("processExternalUpdates(0)"), 5); // 55 housekeeping ticks
    EXPECT_EQ(fakes.count("processExternalUpdates(1)"), 3);
    EXPECT_EQ(fakes.count("initiateQueue(0)"), 5);
    EXPECT_EQ(fakes.count("publishRankings"), 0);
    ticks(1);
    EXPECT_EQ(fakes.calls.last(), "publishRankings(1)");
    EXPECT_EQ(loop.RankingsTicks, 0);

    // Without a base station found the results are not forwarded; the counters run on.
    StationLink.ServerFound = false;
    fakes.calls.clear();
    ticks(40);
    EXPECT_EQ(fakes.count("processExternalUpdates"), 0);
    EXPECT_EQ(fakes.count("initiateQueue(0)"), 2);
}

TEST_F(MainLoopTest, ATableUpdateRequestIsHandledOnTheFourthHousekeepingTickThatSeesIt) {
    openSession();
    fakes.pendingUpdates = true;
    ticks(5); // housekeeping ticks 1, 2 and 3 see it
    EXPECT_EQ(fakes.count("hasPendingTableUpdates"), 1);
    EXPECT_EQ(fakes.count("processTableUpdateRequests"), 0);
    EXPECT_EQ(fakes.count("sendUpdatedPlayerNames"), 0); // not while a request waits
    ticks(2);
    EXPECT_EQ(fakes.count("processTableUpdateRequests"), 1);
    EXPECT_FALSE(loop.TableUpdatesPending);
    EXPECT_EQ(fakes.count("sendUpdatedPlayerNames(0)"), 1);
    ticks(2); // a new check on the next housekeeping tick
    EXPECT_EQ(fakes.count("hasPendingTableUpdates"), 2);
}

TEST_F(MainLoopTest, AnotherWindowPausesHousekeepingButNotReadingNorACloseRequest) {
    openSession();
    RunningSession.ConcurrentInstanceStarted = true;
    fakes.pendingUpdates = true;
    host.onlyMain = false;
    ticks(120);
    EXPECT_EQ(fakes.count("readServerData"), 60);
    for (const char* paused : {"hasPendingTableUpdates", "sendUpdatedPlayerNames",
                               "processExternalUpdates", "publishRankings"})
        EXPECT_EQ(fakes.count(paused), 0) << paused;
    EXPECT_EQ(loop.RankingsTicks, 120);
    host.onlyMain = true;
    ticks(1);
    EXPECT_EQ(fakes.count("publishRankings(1)"), 1);

    host.onlyMain = false;
    OpenSession.SessionDatabase.execute(R"(UPDATE "Clients" SET "ShutDownTPCNow"=-1)");
    ticks(2); // a read tick, then the housekeeping tick that reads the request
    EXPECT_EQ(host.calls.last(), "closeByItself(busy=1,kept=1)");
    EXPECT_FALSE(loop.communicationTimer().isActive());
}

// The app upload status window that a failure keeps open only shows what came of the upload:
// the housekeeping goes on while it stands, a table-update request among it; a window that waits
// for the director still holds it.
TEST_F(MainLoopTest, TheUploadStatusWindowKeptByAFailureHoldsNoHousekeeping) {
    openSession();
    frmMain window;
    host.window = &window;
    frmAppUploadStatus& status = frmAppUploadStatus::instance();
    status.showOver(&window);
    status.UpdateStatus(false, "Upload of the session failed\r\n", {}, false);
    status.StartTimerToUnload();
    fakes.pendingUpdates = true;
    ticks(7);
    EXPECT_EQ(fakes.count("processTableUpdateRequests"), 1);
    ASSERT_EQ(frmAppUploadStatus::loaded(), &status);
    EXPECT_TRUE(status.isVisible());

    {
        QDialog asking(&window);
        asking.show();
        ticks(8);
        EXPECT_EQ(fakes.count("hasPendingTableUpdates"), 1);
    }
    ticks(2);
    EXPECT_EQ(fakes.count("hasPendingTableUpdates"), 2);
    status.close();
}

TEST_F(MainLoopTest, ALostBaseStationIsSearchedAgainAndTheNextTickReads) {
    openSession();
    fakes.reading = true;
    ticks(2);
    line.station().inject({sim::FaultKind::PortGone, 1});
    host.onDetect = [this] {
        // Found again at once: the detection starts the loop again.
        loop.detectionTimer().stop();
        loop.communicationTimer().start();
    };
    ticks(1);
    EXPECT_EQ(host.calls.mid(host.calls.size() - 2),
              QStringList({"battery:error", "detectServer(0)"}));
    EXPECT_EQ(logLines("/TMProLog.log").last(), "Server disconnected");
    EXPECT_TRUE(RunningSession.ResumeRetrievalAfterReconnect);
    EXPECT_TRUE(loop.NextTickReads);
    const int passes = fakes.count("readServerData");
    ticks(1);
    EXPECT_EQ(fakes.count("readServerData"), passes + 1);
}

TEST_F(MainLoopTest, WithoutAnAnswerTheDetectionTimerTakesOver) {
    line.station().inject({sim::FaultKind::PortGone, 1});
    ticks(1);
    EXPECT_TRUE(loop.detectionTimer().isActive());
    EXPECT_FALSE(loop.communicationTimer().isActive());
    EXPECT_FALSE(RunningSession.ResumeRetrievalAfterReconnect); // reading was off
}

TEST_F(MainLoopTest, AnErrorIsLoggedAndTheNextTickIsAHousekeepingTick) {
    openSession();
    fakes.reading = true;
    fakes.passError = TmError(ErrorNumber::FileNotFound, "File not found");
    ticks(2);
    EXPECT_EQ(logLines("/ErrLog.log"),
              QStringList({"ServerComTimer error; ETID=3; LR_ETID=0; ErrNr=53; ErrDesc=File not "
                           "found"}));
    EXPECT_FALSE(loop.NextTickReads);
    EXPECT_TRUE(loop.communicationTimer().isActive());
    ticks(1);
    EXPECT_EQ(line.executedCodes(), QList<int>({18, 18}));
}

// A failure that every tick meets (the session file cannot be read) is written to the error log
// when it begins, not at every tick after it; a tick that succeeds ends it, and the same failure
// coming back is written again.
TEST_F(MainLoopTest, AFailureThatRepeatsIsWrittenOnceUntilATickSucceeds) {
    using Fault = FaultyDisk::Fault;
    FaultyDisk disk; // before the session's connection, which opens its files through it
    SessionTableUpdates requests;
    const ScopedService requestsSet(services.provisioning, requests);
    openReadingSession();
    ASSERT_TRUE(OpenSession.SessionOpen);
    const QString path = OpenSession.SessionDatabase.name();
    const std::string file = QFile::encodeName(path).toStdString();
    // The scoring program writes, so that what the program read must be read again; then the
    // file cannot be read.
    const auto unreadable = [&] {
        db::Database::open(path).execute(R"(UPDATE "Section" SET "MissingPair"="MissingPair"+1)");
        disk.fail(Fault::ReadError, file);
    };
    const auto failures = [] { return logLines("/ErrLog.log").filter("ServerComTimer error"); };

    unreadable();
    ticks(6);
    const QStringList first = failures();
    ASSERT_EQ(first.size(), 1) << logLines("/ErrLog.log").join('\n').toStdString();
    EXPECT_FALSE(loop.NextTickReads);

    disk.fail(Fault::None, file);
    ticks(1); // housekeeping
    EXPECT_EQ(failures(), first);

    unreadable();
    ticks(6);
    EXPECT_EQ(failures(), first + first);
    CloseSessionDatabase();
}

// A read pass that fails at every read tick is written once, though the housekeeping ticks in
// between succeed; a new error is written, and so is the old one again once a read succeeded.
TEST_F(MainLoopTest, AFailingReadIsWrittenAgainOnlyWhenItsErrorChangesOrAReadSucceeded) {
    openSession();
    fakes.reading = true;
    const TmError lost(ErrorNumber::FileNotFound, "File not found");
    const TmError locked(3218, "Could not update; currently locked");
    const struct {
        std::optional<TmError> error; // of the read tick; none: it succeeds
        int written;                  // the lines written so far
    } steps[] = {
        {lost, 1}, {lost, 1}, {locked, 2}, {locked, 2}, {std::nullopt, 2}, {locked, 3},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.error ? step.error->number() : 0);
        fakes.passError = step.error;
        ticks(2); // housekeeping, then the read
        const QStringList lines = logLines("/ErrLog.log");
        EXPECT_EQ(lines.size(), step.written) << lines.join('\n').toStdString();
    }
    EXPECT_EQ(fakes.count("readServerData"), 6);
}

namespace {

// A scoring engine that fails with `error` at the call named `failAt` ("score", "rank").
class FailingEngine final : public RankingsEngine {
public:
    FailingEngine(QString failAt, TmError error)
        : m_failAt(std::move(failAt)), m_error(std::move(error)) {}
    void score(db::Database&) override { failIf("score"); }
    void writeLiveRankingPage(bool, bool) override {}
    void addRankingToCollection(const QString&) override { failIf("rank"); }
    AppItemList appRankings(const QString&) override { return {}; }
    AppItemList boardPercentages(const QString&, bool) override { return {}; }

private:
    void failIf(const QString& call) const {
        if (call == m_failAt)
            throw m_error;
    }
    QString m_failAt;
    TmError m_error;
};

class FailingEngines final : public RankingsEngineFactory {
public:
    std::unique_ptr<RankingsEngine> create() override {
        return std::make_unique<FailingEngine>(failAt, error);
    }
    QString failAt;
    TmError error{ErrorNumber::InvalidArgument, "Invalid procedure call"};
};

} // namespace

// A failure inside the program's rankings publication ends the tick with one error line that
// names the loop's step (6: the rankings' turn, 4: the end of the session) and the step the
// publication had begun (612: scoring, 617: ranking an app session); error 401 (a window shown
// while a modal box is up) at the rankings' turn closes the upload status window instead.
TEST_F(MainLoopTest, AFailureInsideThePublicationNamesTheStepsOfBoth) {
    openSession();
    OpenSession.SessionDatabase.execute(
        R"(UPDATE "Session" SET "ShowInApp"=-1, "GUID"='{G1}' WHERE "ID"=1)");
    FailingEngines engines;
    RankingsPublication rankings(RankingsUpload::program(), engines);
    const ScopedService rankingsSet(services.rankings, rankings);
    setting("Settings", "EnableLiveRanking", "1");
    setting("App", "AppPublication", "yes");
    const TmError modalBox(401, "Can't show non-modal form when modal form is displayed");
    const struct {
        const char* what;
        bool endOfSession;
        const char* failAt;
        TmError error;
        QStringList logged;
    } cases[] = {
        {"rankings' turn, scoring",
         false,
         "score",
         engines.error,
         {"ServerComTimer error; ETID=6; LR_ETID=612; ErrNr=5; ErrDesc=Invalid procedure call"}},
        {"end of the session, ranking",
         true,
         "rank",
         engines.error,
         {"ServerComTimer error; ETID=4; LR_ETID=617; ErrNr=5; ErrDesc=Invalid procedure call"}},
        {"rankings' turn, a modal box", false, "score", modalBox, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        engines.failAt = c.failAt;
        engines.error = c.error;
        RunningSession.RankingsDirty = true;
        fakes.calls.clear();
        const qsizetype before = logLines("/ErrLog.log").size();
        loop.NextTickReads = c.endOfSession;
        fakes.reading = c.endOfSession;
        fakes.passFinishes = c.endOfSession;
        loop.RankingsTicks = c.endOfSession ? 0 : 110;
        ticks(1);
        EXPECT_EQ(logLines("/ErrLog.log").mid(before), c.logged);
        EXPECT_EQ(fakes.count("closeUploadStatusWindow"), c.logged.isEmpty() ? 1 : 0);
        // Only a logged failure makes the next tick a housekeeping tick.
        EXPECT_EQ(loop.NextTickReads, c.logged.isEmpty());
        EXPECT_TRUE(loop.communicationTimer().isActive());
    }
}

TEST_F(MainLoopTest, TheEndOfTheSessionPublishesAndMayCloseTheProgram) {
    openSession();
    setting("App", "AppPublication", "yes");
    fakes.reading = true;
    fakes.passFinishes = true;
    ticks(2);
    EXPECT_EQ(fakes.calls.mid(fakes.calls.indexOf("readServerData")),
              QStringList({"readServerData", "publishRankings(0)", "finishAppSessions(0)"}));
    EXPECT_EQ(host.calls.filter("closeByItself").size(), 0);

    setting("Settings", "ShutDown", "yes");
    ticks(2);
    EXPECT_EQ(host.calls.last(), "closeByItself(busy=1,kept=1)");
    EXPECT_FALSE(loop.communicationTimer().isActive());
}

TEST_F(MainLoopTest, ChangedNamesReachTheAppSessionsOfTheirSections) {
    openSession();
    setting("App", "AppPublication", "yes");
    RunningSession.SectionTable[1].ShowInApp = true;
    RunningSession.SectionTable[1].GUID = "{5EC7}";
    fakes.namedSections = {1, 2};
    ticks(1);
    // Section 2 is not shown in the app.
    EXPECT_EQ(
        fakes.calls.mid(fakes.calls.indexOf("sendUpdatedPlayerNames(0)")).mid(0, 2),
        QStringList({"sendUpdatedPlayerNames(0)", "uploadPlayers(scoring program: {5EC7},1,0)"}));
}

TEST_F(MainLoopTest, TheDetectionTickSearchesOnlyWhenAllowed) {
    loop.timDetectServer_Timer();
    EXPECT_EQ(host.calls, QStringList({"detectServer(0)"}));
    host.onDetect = [] { EXPECT_TRUE(ShellStatus.TimerBusy); };
    loop.timDetectServer_Timer();
    EXPECT_FALSE(ShellStatus.TimerBusy);

    host.calls.clear();
    setting("Settings", "DisableServer", "True");
    loop.timDetectServer_Timer();
    setting("Settings", "DisableServer", "False");
    host.stationWindow = true; // a window that works with the base station itself
    loop.timDetectServer_Timer();
    host.stationWindow = false;
    ShellStatus.DetectionRunning = true; // a search that pumps messages is running
    loop.timDetectServer_Timer();
    ShellStatus.DetectionRunning = false;
    EXPECT_EQ(host.calls, QStringList());
    // Any other window (About, the options) lets the search go on.
    host.onlyMain = false;
    loop.timDetectServer_Timer();
    host.onlyMain = true;
    EXPECT_EQ(host.calls, QStringList({"detectServer(0)"}));
}

} // namespace

namespace {
class NoPause final : public StepPause {
public:
    void pause(std::chrono::milliseconds) override {}
};
} // namespace

// Boxes raised inside a tick wait for nobody: a buffer overload met by a read pass, and a
// table-update request for a table without movement rows. The tick ends, and the next read
// pass reaches the base station on time while neither box has been answered.
TEST_F(MainLoopTest, ABoxRaisedInATickDoesNotHoldTheNextPass) {
    ReadPassIntake intake;
    const ScopedService intakeSet(services.intake, intake);
    SessionTableUpdates requests;
    const ScopedService requestsSet(services.provisioning, requests);
    NoPause pause;
    const StepPause::ScopedInstall pauseInstalled(pause);
    UnansweredBoxes boxes;
    openReadingSession();
    ASSERT_TRUE(OpenSession.SessionOpen);
    const auto reads = [this] { return line.executedCodes().count(4); };

    line.station().queueRecord({255});
    ticks(2); // housekeeping, then a pass that meets the overload
    ASSERT_EQ(boxes.open.size(), 1);
    EXPECT_TRUE(boxes.open[0].startsWith("Buffer overload!"));
    EXPECT_TRUE(line.station().records().empty()); // acknowledged all the same

    OpenSession.SessionDatabase.execute(R"(DELETE FROM "RoundData" WHERE "Table"=2)");
    OpenSession.SessionDatabase.execute(
        R"(UPDATE "Tables" SET "UpdateFromRound"=3 WHERE "Section"=1 AND "Table"=2)");
    int tick = 0;
    while (boxes.open.size() < 2 && tick++ < 20)
        ticks(1);
    ASSERT_EQ(boxes.open.size(), 2) << boxes.open.join('|').toStdString();
    EXPECT_EQ(boxes.open[1], "No movement data available for table A2.");
    // The report of the request is shown, and the tick did not wait for it to be closed.
    QDialog* report = nullptr;
    for (QWidget* shown : QApplication::topLevelWidgets())
        if (shown->objectName() == "frmResultReport" && shown->isVisible())
            report = qobject_cast<QDialog*>(shown);
    ASSERT_NE(report, nullptr);
    EXPECT_FALSE(report->isModal());
    ASSERT_TRUE(loop.NextTickReads);
    line.station().queueRecord({1, 0x10, 0}); // table 1 of section A logs off
    const int before = reads();
    ticks(1);
    EXPECT_GT(reads(), before);
    EXPECT_TRUE(line.station().records().empty());
    EXPECT_EQ(OpenSession.SessionDatabase
                  .lookup(R"(SELECT "LogOnOff" FROM "Tables" WHERE "Section"=1 AND "Table"=1)")
                  .toInt16(),
              2);
    EXPECT_EQ(boxes.open.size(), 2); // still nobody has answered
    EXPECT_TRUE(report->isVisible());
    report->close();
}

// A session restarted after its last log-off was stored and acknowledged: the end is acted on at
// the first read pass when the stored mark says it was owed (the kill came before the main loop
// heard of it), and never for a session that merely ended long ago.
class MainLoopRestart : public MainLoopTest, public ::testing::WithParamInterface<bool> {};

TEST_P(MainLoopRestart, AnEndOwedAtTheOpenIsActedOnByTheFirstReadPass) {
    const bool owed = GetParam();
    ReadPassIntake intake;
    const ScopedService intakeSet(services.intake, intake);
    SessionTableUpdates requests;
    const ScopedService requestsSet(services.provisioning, requests);
    setting("Settings", "ShutDown", "yes");
    setting("App", "AppPublication", "yes");
    openReadingSession();
    ASSERT_TRUE(OpenSession.SessionOpen);
    db::Database& session = OpenSession.SessionDatabase;
    session.execute(R"(UPDATE "Tables" SET "LogOnOff"=2)");
    if (session.property("SessionStatus"))
        session.setProperty("SessionStatus", SessionStatusValue::Finished);
    else
        AddDatabaseProperty(session, "SessionStatus", 3, SessionStatusValue::Finished);
    if (owed)
        OweSessionEnd();
    ASSERT_TRUE(IsSessionFinished());

    ticks(4); // housekeeping, a read pass, and again
    EXPECT_EQ(host.calls.filter("closeByItself").size(), owed ? 1 : 0)
        << host.calls.join('|').toStdString();
    EXPECT_EQ(fakes.count("finishAppSessions(0)"), owed ? 1 : 0)
        << fakes.calls.join('|').toStdString();
    // Acted on once: a later pass or another restart does not close again.
    EXPECT_FALSE(IsSessionEndOwed());
    EXPECT_TRUE(IsSessionFinished());
}

INSTANTIATE_TEST_SUITE_P(EndOfSession, MainLoopRestart, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& tested) {
                             return tested.param ? "Owed" : "NotOwed";
                         });

namespace {

// A scoring engine with one ranking and no changed boards.
class OneRankingEngine final : public RankingsEngine {
public:
    void score(db::Database&) override {}
    void writeLiveRankingPage(bool, bool) override {}
    void addRankingToCollection(const QString&) override {}
    AppItemList appRankings(const QString&) override {
        return {AppItem(AppItemKind::SessionRanking)};
    }
    AppItemList boardPercentages(const QString&, bool) override { return {}; }
};

class OneRankingEngines final : public RankingsEngineFactory {
public:
    std::unique_ptr<RankingsEngine> create() override {
        return std::make_unique<OneRankingEngine>();
    }
};

// The program's read pass, which reports the session finished when told to.
class FinishingIntake final : public ResultIntake {
public:
    void setServerReadStatus(int16_t state) override { m_passes.setServerReadStatus(state); }
    bool retrievalActive() const override { return m_passes.retrievalActive(); }
    bool readServerData(bool& sessionFinished) override {
        const bool left = m_passes.readServerData(sessionFinished);
        sessionFinished = sessionFinished || std::exchange(finishNext, false);
        return left;
    }
    bool finishNext = false;

private:
    ReadPassIntake m_passes;
};

// The program's table-update requests, which report the names of section 1 changed when told
// to.
class NamingProvisioning final : public SessionProvisioning {
public:
    bool hasPendingTableUpdates() override { return m_requests.hasPendingTableUpdates(); }
    void processTableUpdateRequests() override { m_requests.processTableUpdateRequests(); }
    QList<int16_t> sendUpdatedPlayerNames(bool) override {
        if (std::exchange(nameNext, false))
            return {1};
        return {};
    }
    bool nameNext = false;

private:
    SessionTableUpdates m_requests;
};

} // namespace

// The main loop's own app-server calls (the rankings, the players after a name change, the
// finishing of the app sessions at the end) go through the program's publication and the real
// wrapper to a server that holds each answer back until the test lets it go. Meanwhile the
// loop's timer goes on and a read pass stores what the base station holds; the answer is applied
// once when it comes, the end of the session keeps its order (rankings, then finishing, then the
// close).
TEST_F(MainLoopTest, TheLoopGoesOnWhileItsAppCallsWait) {
    const CertificateFiles certificates =
        MakeCertificates(tempRoot() + "/pki", "server", "127.0.0.1");
    const ScopedEnvironment trust("TALLYMAKER_EXTRA_CA", certificates.authority);
    sim::AppServerStandIn server(certificates.certificate, certificates.key);
    for (const char* key : {"EndPoint", "AltServerPort", "ProductionHost", "ClubNumber", "Password",
                            "TimeOut", "AppPublication"})
        setting("App", key,
                QMap<QString, QString>{{"EndPoint", "3"},
                                       {"AltServerPort", "no"},
                                       {"ProductionHost", server.endPoint().mid(8).chopped(1)},
                                       {"ClubNumber", "4711"},
                                       {"Password", EncryptSettingValue("pw")},
                                       {"TimeOut", "30"},
                                       {"AppPublication", "yes"}}
                    .value(key));
    setting("Settings", "ShutDown", "yes");
    FinishingIntake intake;
    const ScopedService intakeSet(services.intake, intake);
    NamingProvisioning provisioning;
    const ScopedService provisioningSet(services.provisioning, provisioning);
    QueuedAppPublication publication;
    const ScopedService publicationSet(services.appPublication, publication);
    OneRankingEngines engines;
    RankingsPublication rankings(RankingsUpload::program(), engines);
    const ScopedService rankingsSet(services.rankings, rankings);
    NoPause pause;
    const StepPause::ScopedInstall pauseInstalled(pause);
    UnansweredBoxes boxes;
    openReadingSession();
    ASSERT_TRUE(OpenSession.SessionOpen);
    OpenSession.SessionDatabase.execute(
        R"(UPDATE "Session" SET "ShowInApp"=-1, "GUID"='{G1}' WHERE "ID"=1)");
    RunningSession.SectionTable[1].ShowInApp = true;
    RunningSession.SectionTable[1].GUID = "{G1}";
    intake.setServerReadStatus(1);
    const auto appLog = [] { return logLines("/AppLog.log"); };
    const auto requests = [&server](const QString& operation) {
        int n = 0;
        for (const auto& request : server.requests())
            n += request.operation == operation ? 1 : 0;
        return n;
    };
    int ticksSeen = 0;
    QObject::connect(&loop.communicationTimer(), &QTimer::timeout, [&] { ++ticksSeen; });
    loop.communicationTimer().setInterval(20);
    loop.communicationTimer().start();

    const struct {
        const char* what;
        QStringList held; // the operations whose answer waits
        std::function<void()> trigger;
        QStringList lines; // the app-log lines the answers bring, in order
    } cases[] = {
        {"rankings",
         {"UpdateSessionRankings"},
         [&] {
             RunningSession.RankingsDirty = true;
             loop.RankingsTicks = 110;
         },
         {"Rankings uploaded; GUID={G1}; sessionrankings.count=1; success=True"}},
        {"players",
         {"InitializeSession"},
         [&] { provisioning.nameNext = true; },
         {QString("Players uploaded (scoring program); GUID={G1}; colplayers.count=%1; "
                  "success=True")
              .arg(GetPlayerCollection("{G1}", 1, 0).size())}},
        {"end of the session",
         {"UpdateSessionRankings", "FinishSession"},
         [&] {
             RunningSession.RankingsDirty = true;
             intake.finishNext = true;
         },
         {"Rankings uploaded; GUID={G1}; sessionrankings.count=1; success=True",
          "Finish session; GUID={G1}; success=True"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString& operation : c.held)
            server.script(operation, sim::ScriptedReply::heldBack());
        const QStringList before = appLog();
        QMap<QString, int> sentBefore;
        for (const QString& operation : c.held)
            sentBefore[operation] = requests(operation);
        c.trigger();
        ASSERT_TRUE(
            EventsUntil([&] { return requests(c.held.first()) > sentBefore[c.held.first()]; }));

        // While the first answer waits: ticks go on, and a read pass stores a log-off.
        const int ticksBefore = ticksSeen;
        line.station().queueRecord({1, 0x10, 0}); // table 1 of section A logs off
        ASSERT_TRUE(EventsUntil([&] {
            return OpenSession.SessionDatabase
                       .lookup(R"(SELECT "LogOnOff" FROM "Tables" WHERE "Section"=1 AND "Table"=1)")
                       .toInt16() == 2;
        }));
        ASSERT_TRUE(EventsUntil([&] { return ticksSeen - ticksBefore >= 20; }));
        OpenSession.SessionDatabase.execute(
            R"(UPDATE "Tables" SET "LogOnOff"=1 WHERE "Section"=1 AND "Table"=1)");

        // The answers, once each and in order: each call is made only after the one before it
        // was answered, and nothing of it is applied or closed before its own answer.
        for (qsizetype i = 0; i < c.held.size(); ++i) {
            const QString& operation = c.held.at(i);
            SCOPED_TRACE(operation.toStdString());
            ASSERT_TRUE(EventsUntil([&] { return server.heldAnswers() == 1; }));
            EXPECT_EQ(requests(operation), sentBefore[operation] + 1);
            EXPECT_EQ(appLog().mid(before.size()), c.lines.mid(0, i));
            EXPECT_EQ(host.calls.filter("closeByItself"), QStringList());
            server.release();
        }
        ASSERT_TRUE(EventsUntil([&] { return appLog().size() >= before.size() + c.lines.size(); }));
        EXPECT_EQ(appLog().mid(before.size()), c.lines);
        for (const QString& operation : c.held) {
            EXPECT_EQ(requests(operation), sentBefore[operation] + 1) << operation.toStdString();
            server.script(operation, sim::ScriptedReply::of(sim::ScriptedReply::Kind::Accept));
        }
        EXPECT_FALSE(RunningSession.RankingsDirty);
    }
    // The program closed by itself after the session's finishing was answered, not before.
    EXPECT_EQ(host.calls.filter("closeByItself"), QStringList({"closeByItself(busy=0,kept=0)"}));
    EXPECT_FALSE(loop.communicationTimer().isActive());
}
