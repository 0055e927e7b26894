// Inside any wait on the window's thread, nothing the main loop, the scoring program or the
// director asks for runs: the main loop's tick, the scoring program's close request and
// File > Exit are kept, and each runs once after the wait.

#include "ShellFixture.h"

#include "ShellFakes.h"

#include "PtyLine.h"

#include "common/ProgramState.h"
#include "database/DealEvaluationLibrary.h"
#include "fixtures/DealFixture.h"
#include "handrecords/DealAnalysis.h"
#include "handrecords/HandRecordSender.h"
#include "platform/LongStep.h"
#include "platform/PromptService.h"
#include "platform/WindowWait.h"
#include "platform/serial/DevicePort.h"
#include "platform/serial/SerialWait.h"
#include "session/StepPause.h"
#include "session/provisioning/TableSelection.h"
#include "shell/MainLoop.h"
#include "shell/SessionWindowState.h"
#include "shell/ShellState.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <future>
#include <memory>
#include <qpa/qwindowsysteminterface.h>
#include <vector>

using namespace tally;
using namespace tmtest;

namespace {

// The main window as the loop's host, but a close by itself is only counted: the program's end
// is not run in a test.
class CountingHost final : public LoopHost {
public:
    explicit CountingHost(frmMain& window) : m_window(window) {}
    void detectServer(bool) override {}
    bool onlyMainWindowOpen() const override { return true; }
    bool baseStationWindowOpen() const override { return m_window.baseStationWindowOpen(); }
    void showBatteryLevel() override {}
    void closeByItself() override { ++closes; }

    int closes = 0;

private:
    frmMain& m_window;
};

// An evaluation that lets the window have its events once, as the library does while it works.
class YieldingEvaluator final : public DealEvaluator {
public:
    void setProgressHandler(std::function<void(int16_t)>) override {}
    void setYieldHandler(std::function<void()> handler) override { m_yield = std::move(handler); }
    int32_t EvaluateHands(db::Database&, int16_t& count, QString& time, int16_t, int16_t) override {
        m_yield();
        count = 0;
        time = "00:00:01";
        return 0;
    }

private:
    std::function<void()> m_yield;
};

class WindowWaitsTest : public ShellTest {
protected:
    void SetUp() override {
        openSession(SessionBuilder().mitchell(1).clientOptions().client(computer()));
        ProgramStatus.ServerConnected = true;
        fakes.reading = true;      // File > Exit asks while results are read: the director says No
        fakes.passFinishes = true; // the read tick finds the session finished: it reads the request
        loop.NextTickReads = true;
        loop.communicationTimer().start();
        prompts().answerMessage(PromptResult::No);
    }
    static int closeRequests() {
        return OpenSession.SessionDatabase
            .lookup(QStringLiteral(R"(SELECT COUNT(*) FROM "Clients" WHERE "ShutDownTPCNow"<>0)"))
            .toInt32();
    }
    // The scoring program asks this computer to close; File > Exit and the loop's tick come as
    // the window system and the timer deliver them, at the next events the window takes.
    void fireAtTheNextEvents() {
        OpenSession.SessionDatabase.execute(R"(UPDATE "Clients" SET "ShutDownTPCNow"=-1)");
        QTimer::singleShot(0, &testScope(), [this] {
            ++fired;
            window.menuItem("mnuFile", 9)->trigger();
        });
        QTimer::singleShot(0, &testScope(), [this] {
            ++fired;
            loop.timServerCommunication_Timer();
        });
    }
    // A wait that lets the ticks run (the app server's answer) lets the tick read and take the
    // request inside it; the main window keeps the close it asks for all the same.
    void expectNoneRan(bool ticksRun = false) {
        ASSERT_EQ(fired, 2) << "not delivered inside the wait";
        EXPECT_TRUE(prompts().messages().empty()) << "File > Exit ran inside the wait";
        EXPECT_EQ(fakes.count("readServerData"), ticksRun ? 1 : 0) << "the tick inside the wait";
        EXPECT_EQ(closeRequests(), ticksRun ? 0 : 1) << "the close request inside the wait";
        EXPECT_EQ(host.closes, ticksRun ? 1 : 0);
    }
    // File > Exit asked once; the tick read once, took the request and closed once; and nothing
    // runs a second time.
    void expectEachRanOnceAfter() {
        for (int round = 0; round < 2; ++round) {
            QCoreApplication::sendPostedEvents();
            EXPECT_EQ(prompts().messages().size(), 1u);
            EXPECT_EQ(fakes.count("readServerData"), 1);
            EXPECT_EQ(closeRequests(), 0);
            EXPECT_EQ(host.closes, 1);
        }
        EXPECT_EQ(programEndCount(), 0);
    }

    StationOnPort line;
    ShellFakes fakes{window.services()};
    CountingHost host{window};
    MainLoop loop{host, window.services()};
    int fired = 0;
};

// What each kind of wait lets in, written out here: only the app server's answer lets the main
// loop's ticks run (the base station is read while the server is slow), only the firmware
// dialogs, which the director stops by closing them, take input, and only those let the timers
// in; every other wait holds them for the main loop.
struct KindLets {
    WaitKind kind;
    bool ticksRun;
    bool inputTaken;
    bool timersIn = ticksRun || inputTaken;
};
const KindLets kEveryKind[] = {
    {WaitKind::StationSearch, false, false},     {WaitKind::StationReply, false, false},
    {WaitKind::AppLinkStart, false, false},      {WaitKind::AppLinkEnd, false, false},
    {WaitKind::AppCall, true, false},            {WaitKind::PagerHandOver, false, false},
    {WaitKind::SoundEnd, false, false},          {WaitKind::MovementRowsPause, false, false},
    {WaitKind::ReadPass, false, false},          {WaitKind::TableLoading, false, false},
    {WaitKind::MovementUpdate, false, false},    {WaitKind::TerminalFirmware, false, true},
    {WaitKind::Tm2Firmware, false, true},        {WaitKind::StatusLine, false, false},
    {WaitKind::LanguageChoice, false, false},    {WaitKind::DealAnalysis, false, false},
    {WaitKind::HandRecordSending, false, false}, {WaitKind::PrinterList, false, false},
    {WaitKind::PrintJob, false, false},          {WaitKind::SessionLock, false, false},
    {WaitKind::DiskSync, false, false},          {WaitKind::SettingsTurn, false, false},
};

// A kind added to the program is added to the table above too.
TEST(EveryWaitKind, IsInTheTableOnce) {
    std::vector<WaitKind> listed;
    for (const KindLets& lets : kEveryKind)
        listed.push_back(lets.kind);
    EXPECT_EQ(listed, WindowWait::kinds());
}

class EveryWaitTest : public WindowWaitsTest, public ::testing::WithParamInterface<KindLets> {};

// A click comes as the window system delivers one, during the wait: taken inside it only by a
// kind that takes input, and otherwise once the wait has ended.
TEST_P(EveryWaitTest, TheTickTheCloseRequestAndFileExitRunOnceAfterTheWait) {
    QPushButton button("Click");
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&clicks] { ++clicks; });
    button.show();
    QCoreApplication::processEvents();
    QWindow* const shown = button.windowHandle();
    ASSERT_NE(shown, nullptr);
    int timerFired = 0;
    QTimer due; // a timer of the program's, due during the wait
    due.setSingleShot(true);
    QObject::connect(&due, &QTimer::timeout, &due, [&timerFired] { ++timerFired; });
    {
        const WindowWait wait(GetParam().kind);
        EXPECT_EQ(WindowWait::holdsBack(GetParam().kind), !GetParam().timersIn);
        due.start(0);
        fireAtTheNextEvents();
        const QPointF centre(button.width() / 2.0, button.height() / 2.0);
        using Queue = QWindowSystemInterface;
        Queue::handleMouseEvent<Queue::AsynchronousDelivery>(
            shown, centre, shown->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton,
            QEvent::MouseButtonPress);
        Queue::handleMouseEvent<Queue::AsynchronousDelivery>(
            shown, centre, shown->mapToGlobal(centre), Qt::NoButton, Qt::LeftButton,
            QEvent::MouseButtonRelease);
        wait.yield();
        wait.yield();
        EXPECT_EQ(clicks, GetParam().inputTaken ? 1 : 0) << "the click inside the wait";
        EXPECT_EQ(timerFired, GetParam().timersIn ? 1 : 0) << "the timer inside the wait";
        expectNoneRan(GetParam().ticksRun);
    }
    expectEachRanOnceAfter();
    QCoreApplication::processEvents();
    EXPECT_EQ(clicks, 1) << "the click after the wait";
    EXPECT_EQ(timerFired, 1) << "the timer after the wait";
}

// The same through a real caller: the analysis of the hand records, whose status line and
// library let the window take its events.
TEST_F(WindowWaitsTest, TheAnalysisKeepsThemForItsEnd) {
    AddDeal(OpenSession.SessionDatabase, 1, 1, DealerFixtureDeals(sourceDir()).front());
    fireAtTheNextEvents();
    QString message;
    AnalyseHandRecords(message, [](QString*) -> std::unique_ptr<DealEvaluator> {
        return std::make_unique<YieldingEvaluator>();
    });
    expectNoneRan();
    expectEachRanOnceAfter();
}

// The pause for a table whose movement rows are not written yet lets the window have its events
// throughout, yet keeps the tick and the closes for its end, and lasts as long as asked.
TEST_F(WindowWaitsTest, ThePauseForMissingMovementRowsLetsTheWindowRunButKeepsTheRest) {
    using namespace std::chrono_literals;
    fireAtTheNextEvents();
    QElapsedTimer elapsed;
    elapsed.start();
    StepPause::fallback().pause(50ms);
    EXPECT_GE(elapsed.elapsed(), 50);
    expectNoneRan();
    expectEachRanOnceAfter();
}

// The waits that end when the other side does. Each, just before its wait, arms the events with
// what ends the other side, and gives whether the wait saw it end.
using Arm = std::function<void(std::function<void()> release)>;
struct OtherSide {
    const char* name;
    std::function<bool(const Arm& arm)> wait;
};

const OtherSide kOtherSides[] = {
    {"AProcesssEnd",
     [](const Arm& arm) {
         QProcess cat; // ends when its input closes
         cat.start(QStringLiteral("cat"), {});
         if (!WindowWait::processStarted(WaitKind::AppLinkStart, cat))
             return false;
         arm([&cat] { cat.closeWriteChannel(); });
         return WindowWait::processFinished(WaitKind::AppLinkEnd, cat, 60000);
     }},
    {"ABaseStationsReply",
     [](const Arm& arm) {
         const sim::PtyLine line; // the base station's side answers when released
         DevicePort port(line.path());
         port.open();
         arm([&line] { line.write(QByteArray(1, '\0')); });
         return BytesArrived(WaitKind::StationReply, port, 1, QDeadlineTimer(60000));
     }},
    {"ACallOffTheWindowsThread",
     [](const Arm& arm) {
         using namespace std::chrono_literals;
         const auto answer = std::make_shared<std::promise<QStringList>>();
         arm([answer] { answer->set_value({"Office"}); });
         return WindowWait::resultOffThread<QStringList>(
                    WaitKind::PrinterList, 60s,
                    [asked = answer->get_future().share()] { return asked.get(); }) ==
                QStringList{"Office"};
     }},
};

class OtherSideWaitTest : public WindowWaitsTest,
                          public ::testing::WithParamInterface<OtherSide> {};

// Such a wait lets the window have its events throughout, yet keeps the tick and the closes for
// its end. The other side ends only after they came, from inside the wait.
TEST_P(OtherSideWaitTest, LetsTheWindowRunButKeepsTheRest) {
    EXPECT_TRUE(GetParam().wait([this](std::function<void()> release) {
        fireAtTheNextEvents();
        QTimer::singleShot(0, &testScope(), std::move(release));
    }));
    expectNoneRan();
    expectEachRanOnceAfter();
}

// Work done on another thread (a sync of the session file on a loaded disk): the window runs
// meanwhile, as the work itself sees, and keeps the rest for after.
TEST_F(WindowWaitsTest, WorkElsewhereLetsTheWindowRunButKeepsTheRest) {
    std::promise<void> windowRan;
    std::future<void> seen = windowRan.get_future();
    fireAtTheNextEvents();
    QTimer::singleShot(0, &testScope(), [&windowRan] { windowRan.set_value(); });
    bool ranInside = false;
    WindowWait::runElsewhere(WaitKind::ReadPass, [&] {
        ranInside = seen.wait_for(std::chrono::minutes(1)) == std::future_status::ready;
    });
    EXPECT_TRUE(ranInside) << "the window did not run while the work waited for it";
    expectNoneRan();
    expectEachRanOnceAfter();
}

// A step that ends with a report: the report opens once the step has ended, so that while it
// stands the tick reads, takes the scoring program's close request and closes, and File > Exit
// is asked, each at once.
struct ReportingStep {
    const char* name;
    std::function<void()> run;
};

const ReportingStep kReportingSteps[] = {
    {"TheHandRecordUpload", [] { SendHandRecordsForSections(QStringLiteral("1"), true); }},
    {"TheTablesPopupsAddToServer",
     [] {
         QString report;
         UpdateSelectedTablesInServer(true, true, false, report);
     }},
};

void PrintTo(const ReportingStep& step, std::ostream* out) {
    *out << step.name;
}

class ReportingStepTest : public WindowWaitsTest,
                          public ::testing::WithParamInterface<ReportingStep> {};

TEST_P(ReportingStepTest, WhileItsReportStandsTheResultsAreReadAndACloseRequestCloses) {
    MainWindowProvisioning shown(window); // the report window shown, not kept
    const ProvisioningWindows::ScopedInstall shownInstalled(shown);
    bool stepUnderWay = true;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &testScope(), [&] {
        for (QWidget* open : QApplication::topLevelWidgets()) {
            auto* const report = qobject_cast<QDialog*>(open);
            if (!report || open->objectName() != "frmResultReport" || !open->isVisible())
                continue;
            watch.stop();
            stepUnderWay = LongStep::underWay();
            fireAtTheNextEvents();
            QTimer::singleShot(0, report, [report] { report->reject(); });
        }
    });
    watch.start(0);
    GetParam().run();
    EXPECT_FALSE(watch.isActive()) << "no report was shown";
    EXPECT_FALSE(stepUnderWay);
    ASSERT_EQ(fired, 2);
    EXPECT_EQ(prompts().messages().size(), 1u) << "File > Exit";
    EXPECT_EQ(fakes.count("readServerData"), 1);
    EXPECT_EQ(closeRequests(), 0);
    EXPECT_EQ(host.closes, 1);
    EXPECT_TRUE(prompts().refused().isEmpty()) << prompts().refused().join('|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Steps, ReportingStepTest, ::testing::ValuesIn(kReportingSteps),
                         [](const ::testing::TestParamInfo<ReportingStep>& tested) {
                             return std::string(tested.param.name);
                         });

INSTANTIATE_TEST_SUITE_P(Waits, OtherSideWaitTest, ::testing::ValuesIn(kOtherSides),
                         [](const ::testing::TestParamInfo<OtherSide>& tested) {
                             return std::string(tested.param.name);
                         });

TEST(WorkElsewhere, WhatItRaisesIsRaisedInTheWait) {
    EXPECT_THROW(WindowWait::runElsewhere(WaitKind::ReadPass,
                                          [] { throw TmError(ErrorNumber::DiskError, "refused"); }),
                 TmError);
}

INSTANTIATE_TEST_SUITE_P(EveryKind, EveryWaitTest, ::testing::ValuesIn(kEveryKind),
                         [](const ::testing::TestParamInfo<KindLets>& test) {
                             // "the search for the base station" -> "TheSearchForTheBaseStation"
                             std::string name;
                             bool wordStart = true;
                             for (const QChar c : WindowWait::describe(test.param.kind)) {
                                 if (c == u'\'')
                                     continue;
                                 if (!c.isLetterOrNumber()) {
                                     wordStart = true;
                                     continue;
                                 }
                                 name += (wordStart ? c.toUpper() : c).toLatin1();
                                 wordStart = false;
                             }
                             return name;
                         });

} // namespace
