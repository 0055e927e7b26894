// The transmitter as its own process on a pseudo-terminal, found through
// TALLYMAKER_EXTRA_PORTS as an FTDI adapter.

#include "PagerFixture.h"
#include "PagerSimulator.h"
#include "link/LinkPorts.h"
#include "pager/DirectorPager.h"
#include "pager/SlowPager.h"
#include "platform/serial/SerialPort.h"
#include "shell/DeviceWatcher.h"
#include "support/PortHolderProcess.h"
#include "support/ScopedEnvironment.h"

#include <QDeadlineTimer>
#include <gtest/gtest.h>

using namespace tally;

namespace {

class PtyPager : public testing::Test {
protected:
    void start(const QStringList& arguments) {
        m_simulator.start(arguments);
        m_device = m_simulator.device;
    }
    // Waits (in the operating system) for the transmitter's answer, then runs the tick.
    void answerArrives(int bytes = 4) {
        LinkPorts::second().waitForBytes(bytes, QDeadlineTimer(tmtest::PagerSimulator::kWaitMs));
        pager.ReceiveTick();
    }
    void command(const QByteArray& what, const QString& done) { m_simulator.command(what, done); }
    QStringList frames() {
        const QStringList taken = m_simulator.frames();
        m_mostUnanswered = m_simulator.mostUnanswered;
        return taken;
    }
    void queue(int count) {
        for (int i = 1; i <= count; ++i)
            pager.enqueue(QString("000000%1").arg(i), QString("call %1").arg(i));
    }

    tmtest::NotedPause pause;
    const StepPause::ScopedInstall pauseInstalled{pause};
    int m_mostUnanswered = -1;
    tmtest::PagerSimulator m_simulator;
    QString m_device;
    DirectorPager pager;
};

} // namespace

TEST_F(PtyPager, FramesGoOutOnePerAcknowledgementUntilTheTransmitterIsGone) {
    tmtest::setPaging(true);
    start({"--answers", "ok,split,ok"});
    ASSERT_TRUE(pager.Init());
    EXPECT_EQ(pager.xmit.ComPortNumber, m_device);
    EXPECT_TRUE(tmtest::programLog().endsWith("Tallymaker pager transmitter connected on port " +
                                              m_device + "\r\n"));
    queue(3);
    pager.startSending();
    answerArrives();
    answerArrives(); // "RX" and "OK", in one read or two
    EXPECT_EQ(pager.q.Count(), 0);
    answerArrives();
    EXPECT_FALSE(pager.q.DequeueInProgress);
    EXPECT_EQ(frames(), (QStringList{"FRAME 0000001 call 1", "FRAME 0000002 call 2",
                                     "FRAME 0000003 call 3"}));
    EXPECT_EQ(m_mostUnanswered, 1);
    EXPECT_TRUE(pause.pauses.empty());

    EXPECT_FALSE(pager.DeviceChanged(false, m_device));
    EXPECT_TRUE(tmtest::programLog().endsWith("Tallymaker pager transmitter not connected\r\n"));
    EXPECT_TRUE(tmtest::readTextFile(GetLogFileLocation() + "/USBComErr.log")
                    .contains("DeviceRemoval: transmitter=False;DeviceName=" + m_device));
}

TEST_F(PtyPager, ALateAcknowledgementStillAdvancesAndALowerCaseOneDoesNot) {
    start({"--answers", "late,lower", "--late-ms", "20"});
    ASSERT_TRUE(pager.Init());
    queue(3);
    pager.startSending();
    answerArrives();
    EXPECT_EQ(pager.q.Count(), 1);
    answerArrives(); // "rxok"
    EXPECT_EQ(pager.q.Count(), 1);
    EXPECT_EQ(frames().size(), 2);
}

// The first two answers come after the time-out: each is taken as the answer of its own frame,
// and the next frame goes only after it.
TEST_F(PtyPager, AnAnswerAfterTheTimeOutIsNotCountedForTheNextFrame) {
    start({"--answers", "late,late", "--late-ms", "500"});
    ASSERT_TRUE(pager.Init());
    queue(3);
    pager.startSending();
    tmtest::testClock().advanceMs(DirectorPager::kAcknowledgeTimeoutMs);
    pager.ReceiveTick(); // given up
    answerArrives();     // the first frame's answer
    EXPECT_EQ(pager.q.Count(), 1);
    answerArrives(); // the second frame's
    EXPECT_EQ(pager.q.Count(), 0);
    answerArrives();
    EXPECT_FALSE(pager.q.DequeueInProgress);
    EXPECT_EQ(frames().size(), 3);
    EXPECT_EQ(m_mostUnanswered, 1);
}

// The transmitter is unplugged and plugged in again: the device watcher sees it go and come,
// and the pager opens it again.
TEST_F(PtyPager, ATransmitterThatComesBackIsOpenedAgain) {
    start({"--link", tmtest::tempRoot() + "/ttyPager"});
    ASSERT_TRUE(pager.Init());
    DeviceWatcher watcher;
    QStringList events;
    watcher.DeviceChanged = [&](bool arrival, const QString& deviceName) {
        events << (arrival ? "arrival " : "removal ") + deviceName;
        pager.DeviceChanged(arrival, deviceName);
    };
    watcher.start();
    const auto page = [this](int first, int count) {
        for (int i = first; i < first + count; ++i)
            pager.enqueue(QString("000000%1").arg(i), QString("call %1").arg(i));
        pager.startSending();
        for (int i = 0; i < count; ++i)
            answerArrives();
        EXPECT_FALSE(pager.q.DequeueInProgress);
    };
    page(1, 2);

    command("vanish", "VANISHED");
    watcher.Tick();
    EXPECT_FALSE(pager.foundTransmitter);
    command("return", "RETURNED");
    watcher.Tick();
    EXPECT_TRUE(pager.foundTransmitter);
    EXPECT_EQ(events, (QStringList{"removal " + m_device, "arrival " + m_device}));

    page(3, 5);
    EXPECT_EQ(frames().size(), 7);
    EXPECT_TRUE(tmtest::errorLog().isEmpty()) << tmtest::errorLog().toStdString();
}

// The transmitter is unplugged while its second frame waits for the answer, and while pages
// fall due: none of them is lost. The frame that waited goes again first once it is back; a page
// written while it is already gone waits for it too.
TEST_F(PtyPager, NoPageIsLostWhileTheTransmitterIsUnplugged) {
    start({"--link", tmtest::tempRoot() + "/ttyPager", "--answers", "ok,late", "--late-ms",
           "600000"});
    ASSERT_TRUE(pager.Init());
    DeviceWatcher watcher;
    watcher.DeviceChanged = [this](bool arrival, const QString& deviceName) {
        pager.DeviceChanged(arrival, deviceName);
    };
    watcher.start();
    queue(2);
    pager.startSending();
    answerArrives(); // the first frame's answer; the second one's is held

    command("vanish", "VANISHED");
    pager.enqueue("0000003", "call 3");
    pager.startSending();
    watcher.Tick();
    EXPECT_FALSE(pager.foundTransmitter);
    EXPECT_TRUE(pager.takesPages());
    pager.enqueue("0000004", "call 4");
    pager.startSending();
    command("return", "RETURNED");
    watcher.Tick();
    EXPECT_TRUE(pager.foundTransmitter);
    for (int answer = 0; answer < 3; ++answer)
        answerArrives();
    EXPECT_FALSE(pager.q.DequeueInProgress);

    // Gone before the program has seen it go: the write fails, and the page waits.
    command("vanish", "VANISHED");
    pager.enqueue("0000005", "call 5");
    pager.startSending();
    watcher.Tick();
    command("return", "RETURNED");
    watcher.Tick();
    answerArrives();
    EXPECT_FALSE(pager.q.DequeueInProgress);
    EXPECT_EQ(frames(), (QStringList{"FRAME 0000001 call 1", "FRAME 0000002 call 2",
                                     "FRAME 0000002 call 2", "FRAME 0000003 call 3",
                                     "FRAME 0000004 call 4", "FRAME 0000005 call 5"}));
    EXPECT_FALSE(tmtest::errorLog().contains("not sent")) << tmtest::errorLog().toStdString();
}

// The first frame's answer comes 22 s after it, when the second frame has gone out; the second
// frame's answer never comes. However late, the first answer is the first frame's: the third
// frame waits until the second one is given up.
TEST_F(PtyPager, ALateAnswerNeverAcknowledgesALaterFrame) {
    start({"--answers", "late,lost", "--late-ms", "1000"});
    ASSERT_TRUE(pager.Init());
    queue(3);
    pager.startSending();
    tmtest::testClock().advanceMs(DirectorPager::kAcknowledgeTimeoutMs);
    pager.ReceiveTick(); // given up
    tmtest::testClock().advanceMs(DirectorPager::kLateAnswerWaitMs);
    pager.ReceiveTick(); // the second frame goes
    EXPECT_EQ(pager.q.Count(), 1);
    tmtest::testClock().advanceMs(2000);
    answerArrives(); // the first frame's answer
    EXPECT_EQ(pager.q.Count(), 1);
    tmtest::testClock().advanceMs(DirectorPager::kAcknowledgeTimeoutMs +
                                  DirectorPager::kLateAnswerWaitMs);
    pager.ReceiveTick();
    EXPECT_EQ(pager.q.Count(), 0);
    answerArrives(); // the transmitter took the third frame
    EXPECT_EQ(frames(), (QStringList{"FRAME 0000001 call 1", "FRAME 0000002 call 2",
                                     "FRAME 0000003 call 3"}));
    EXPECT_EQ(tmtest::lineCount(tmtest::errorLog()), 2);
}

// The transmitter loses the first frame's answer: that frame is given up, and every later page
// goes out on its own prompt answer, none of them logged as not acknowledged.
TEST_F(PtyPager, ALostAnswerPacesNoLaterPage) {
    start({"--answers", "lost"});
    ASSERT_TRUE(pager.Init());
    const QDateTime start = tmtest::testClock().now();
    queue(5);
    pager.startSending();
    tmtest::testClock().advanceMs(DirectorPager::kAcknowledgeTimeoutMs);
    pager.ReceiveTick(); // given up
    tmtest::testClock().advanceMs(DirectorPager::kLateAnswerWaitMs);
    pager.ReceiveTick(); // the second frame goes
    for (int answer = 0; answer < 4; ++answer)
        answerArrives();
    EXPECT_FALSE(pager.q.DequeueInProgress);
    EXPECT_EQ(start.msecsTo(tmtest::testClock().now()),
              DirectorPager::kAcknowledgeTimeoutMs + DirectorPager::kLateAnswerWaitMs);
    EXPECT_EQ(frames().size(), 5);
    EXPECT_EQ(tmtest::lineCount(tmtest::errorLog()), 1) << tmtest::errorLog().toStdString();
}

// Unplugged and plugged in again between two readings of the device list, so that no device
// event comes: the pager finds its port failed, by the receive tick or by a write, and opens the
// transmitter again by itself a few seconds later. The frame whose answer the unplug took goes
// again; nothing is given up.
TEST_F(PtyPager, ATransmitterUnpluggedForAMomentIsOpenedAgainByItself) {
    start({"--link", tmtest::tempRoot() + "/ttyPager", "--answers", "ok,late", "--late-ms",
           "600000"});
    ASSERT_TRUE(pager.Init());
    std::vector<bool> told; // what the main window hears between device events
    pager.ConnectionChanged = [&told](bool connected) { told.push_back(connected); };
    queue(2);
    pager.startSending();
    answerArrives(); // the first frame's; the second one's is held

    const auto reopensAfterTheInterval = [this] {
        EXPECT_TRUE(pager.takesPages());
        tmtest::testClock().advanceMs(DirectorPager::kReopenIntervalMs - 1);
        pager.ReceiveTick();
        EXPECT_FALSE(pager.foundTransmitter);
        tmtest::testClock().advanceMs(1);
        pager.ReceiveTick();
        EXPECT_TRUE(pager.foundTransmitter);
    };
    // While the second frame waits for its answer: the receive tick finds the port failed.
    command("vanish", "VANISHED");
    command("return", "RETURNED");
    pager.ReceiveTick();
    EXPECT_FALSE(pager.foundTransmitter);
    pager.enqueue("0000003", "call 3");
    pager.startSending();
    reopensAfterTheInterval();
    answerArrives(); // the second frame, again
    answerArrives();
    EXPECT_FALSE(pager.q.DequeueInProgress);

    // While nothing waits: the next page's write fails.
    command("vanish", "VANISHED");
    command("return", "RETURNED");
    pager.enqueue("0000004", "call 4");
    pager.startSending();
    EXPECT_FALSE(pager.foundTransmitter);
    reopensAfterTheInterval();
    answerArrives();
    EXPECT_FALSE(pager.q.DequeueInProgress);

    EXPECT_EQ(frames(),
              (QStringList{"FRAME 0000001 call 1", "FRAME 0000002 call 2", "FRAME 0000002 call 2",
                           "FRAME 0000003 call 3", "FRAME 0000004 call 4"}));
    EXPECT_FALSE(tmtest::errorLog().contains("not sent")) << tmtest::errorLog().toStdString();
    EXPECT_EQ(told, (std::vector<bool>{false, true, false, true}));
}

// Another program holds the transmitter when the program starts: it was found, so pages are
// taken and wait, and it is opened once the holder lets go.
TEST_F(PtyPager, ATransmitterHeldAtStartUpIsTakenUpWhenItsHolderLetsGo) {
    tmtest::setPaging(true);
    start({});
    tmtest::PortHolderProcess other(m_device);
    ASSERT_EQ(other.firstLine, "held");
    EXPECT_FALSE(pager.Init());
    EXPECT_TRUE(pager.takesPages());
    queue(1);
    pager.startSending();
    tmtest::testClock().advanceMs(DirectorPager::kReopenIntervalMs);
    pager.ReceiveTick(); // still held
    EXPECT_FALSE(pager.foundTransmitter);
    EXPECT_EQ(tmtest::lineCount(tmtest::errorLog()), 1) << tmtest::errorLog().toStdString();
    EXPECT_TRUE(tmtest::errorLog().contains("cTransmitter.Init; Port=" + m_device));
    EXPECT_FALSE(tmtest::errorLog().contains("not found")) << tmtest::errorLog().toStdString();

    other.release();
    tmtest::testClock().advanceMs(DirectorPager::kReopenIntervalMs);
    pager.ReceiveTick();
    EXPECT_TRUE(pager.foundTransmitter);
    EXPECT_TRUE(tmtest::programLog().endsWith("Tallymaker pager transmitter connected on port " +
                                              m_device + "\r\n"));
    answerArrives();
    EXPECT_FALSE(pager.q.DequeueInProgress);
    EXPECT_EQ(frames(), QStringList{"FRAME 0000001 call 1"});
    EXPECT_EQ(tmtest::lineCount(tmtest::errorLog()), 1) << tmtest::errorLog().toStdString();
}

// The transmitter's line is full when a burst of pages and test messages starts (it has not
// taken what was written before), and it takes bytes slowly from then on: no write waits for
// it, nothing is given up, and each frame goes out once, in the order asked for, after the
// answer of the one before.
TEST(SlowTransmitter, ABurstGoesOutOneFrameAtATimeAndNoWriteWaits) {
    sim::PagerStation station;
    sim::SlowPager transmitter(station, {.bytesPerStep = 512, .stepMs = 1});
    const tmtest::ScopedEnvironment ports(
        "TALLYMAKER_EXTRA_PORTS", transmitter.devicePath() + "=FTDIBUS\\COMPORT&VID_2A3F&PID_0001");
    DirectorPager pager;
    ASSERT_TRUE(pager.Init());
    // Far more than the line holds: the port keeps the rest.
    LinkPorts::second().write(QByteArray(48 * 1024, '.'));

    const struct {
        const char* number;
        bool test;
    } burst[] = {{"0000001", false}, {"0000011", true}, {"0000012", true},
                 {"0000002", false}, {"0000013", true}, {"0000003", false}};
    QStringList expected;
    for (const auto& item : burst) {
        if (item.test) {
            pager.SendTestMessage(item.number);
            expected << QString("%1 Test message for pager %1").arg(item.number);
        } else {
            pager.enqueue(item.number, "call");
            pager.startSending();
            expected << QString("%1 call").arg(item.number);
        }
    }
    EXPECT_TRUE(cTransmitter::Writing()); // the first frame waits in the port, not the writer
    EXPECT_EQ(pager.q.Count(), 5);

    transmitter.resume();
    ASSERT_TRUE(tmtest::until([&] { return !pager.q.DequeueInProgress; }));
    const std::lock_guard lock(transmitter.stationMutex());
    QStringList framed;
    for (const sim::PagerFrame& frame : station.frames())
        framed << QString::fromLatin1(frame.address + ' ' + frame.message);
    EXPECT_EQ(framed, expected);
    EXPECT_EQ(station.mostUnanswered(), 1);
    EXPECT_TRUE(tmtest::errorLog().isEmpty()) << tmtest::errorLog().toStdString();
}
