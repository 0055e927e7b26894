#include "PagerFixture.h"
#include "link/DeviceLister.h"
#include "link/LinkPorts.h"
#include "pager/DirectorPager.h"

#include <gtest/gtest.h>

using namespace tally;
using sim::Answer;

namespace {

class Sending : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pager.Init()); }

    void queue(int count) {
        for (int i = 1; i <= count; ++i)
            pager.enqueue(QString("000000%1").arg(i), QString("call %1").arg(i));
    }
    QStringList sent() const {
        QStringList addresses;
        for (const sim::PagerFrame& frame : station.frames())
            addresses << QString::fromLatin1(frame.address);
        return addresses;
    }

    sim::PagerStation station;
    tmtest::StationLine line{station};
    tmtest::NotedPause pause;
    tmtest::OneAdapter adapter;
    const SystemSerialDevices::ScopedInstall adapterInstalled{adapter};
    const StepPause::ScopedInstall pauseInstalled{pause};
    const LinkPorts::ScopedInstall lineInstalled{1, line};
    DirectorPager pager;
};

} // namespace

TEST_F(Sending, EachItemWaitsForTheAcknowledgementOfTheOneBefore) {
    EXPECT_EQ(line.portName(), "/dev/ttyUSB7");
    EXPECT_EQ(line.settings().text(), "9600,N,8,1");
    EXPECT_TRUE(line.dtr);
    queue(3);
    pager.startSending();
    EXPECT_EQ(sent(), QStringList{"0000001"});
    pager.startSending(); // a second pass while one waits starts nothing
    EXPECT_EQ(sent().size(), 1);
    pager.ReceiveTick();
    EXPECT_EQ(sent(), (QStringList{"0000001", "0000002"}));
    pager.ReceiveTick();
    EXPECT_EQ(sent().size(), 3);
    EXPECT_TRUE(pager.q.DequeueInProgress);
    pager.ReceiveTick();
    EXPECT_FALSE(pager.q.DequeueInProgress);
    EXPECT_EQ(station.mostUnanswered(), 1);
    EXPECT_EQ(station.frames()[1].message, "call 2");
    // An acknowledgement while idle sends nothing.
    line.inject("RXOK");
    pager.ReceiveTick();
    EXPECT_EQ(sent().size(), 3);
    EXPECT_FALSE(pager.q.DequeueInProgress);
}

TEST_F(Sending, AnAcknowledgementInPiecesAdvances) {
    // "RX" arrives with one receive event, "OK" with the next.
    station.script({Answer::Split, Answer::Lost});
    queue(3);
    pager.startSending();
    pager.ReceiveTick();
    EXPECT_EQ(sent().size(), 1);
    pager.ReceiveTick();
    EXPECT_EQ(sent().size(), 2);
    // The pieces in two receive events.
    line.inject("xxRX");
    pager.ReceiveTick();
    EXPECT_EQ(sent().size(), 2);
    line.inject("OK");
    pager.ReceiveTick();
    EXPECT_EQ(sent().size(), 3);
}

TEST_F(Sending, OnlyTheExactAcknowledgementAdvances) {
    station.script({Answer::LowerCase});
    queue(2);
    pager.startSending();
    pager.ReceiveTick(); // "rxok"
    line.inject("OK");
    pager.ReceiveTick();
    EXPECT_EQ(sent().size(), 1);
    EXPECT_TRUE(pager.q.DequeueInProgress);
}

TEST_F(Sending, TheAnswerIsTakenByTheReceiveEvent) {
    QString received;
    pager.xmit.OnChange = [&received](const QString& rslt) { received += rslt; };
    pager.xmit.SendMessageToPager("0000009", "x");
    pager.xmit.ReceiveTick();
    EXPECT_EQ(received, "RXOK");
}

// The time-out counts from the frame's write. The given-up frame may still be answered, so
// the next one waits for that answer as long again before it goes.
TEST_F(Sending, ALostAcknowledgementGivesUpAfterTheTimeOut) {
    station.script({Answer::Lost});
    queue(2);
    const QDateTime written = tmtest::testClock().now();
    pager.startSending();
    tmtest::testClock().set(written.addMSecs(DirectorPager::kAcknowledgeTimeoutMs - 1));
    pager.ReceiveTick();
    EXPECT_TRUE(tmtest::errorLog().isEmpty());
    tmtest::testClock().set(written.addMSecs(DirectorPager::kAcknowledgeTimeoutMs));
    pager.ReceiveTick();
    EXPECT_EQ(tmtest::lineCount(tmtest::errorLog()), 1);
    EXPECT_TRUE(tmtest::errorLog().contains("no acknowledgement") &&
                tmtest::errorLog().contains("pager=0000001"))
        << tmtest::errorLog().toStdString();
    tmtest::testClock().advanceMs(DirectorPager::kLateAnswerWaitMs - 1);
    pager.ReceiveTick();
    EXPECT_EQ(sent().size(), 1);
    tmtest::testClock().advanceMs(1);
    pager.ReceiveTick();
    EXPECT_EQ(sent().size(), 2);
    // The second frame's prompt answer is its own: the first one's was lost for good, and it
    // costs no later page a time-out.
    pager.ReceiveTick();
    EXPECT_FALSE(pager.q.DequeueInProgress);
    EXPECT_EQ(sent().size(), 2);
    EXPECT_EQ(tmtest::lineCount(tmtest::errorLog()), 1);
}

// After a give-up, the next frame's answer is its own only when it comes promptly after that
// frame's write; a later one may be the given-up frame's answer, and acknowledges nothing new.
TEST_F(Sending, APromptAnswerAfterAGiveUpIsTheNextFramesOwn) {
    const struct {
        qint64 afterWriteMs;
        bool acknowledgesTheNextFrame;
    } cases[] = {
        {0, true},
        {FrameAnswers::kPromptAnswerMs - 1, true},
        {FrameAnswers::kPromptAnswerMs, false},
        {2000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.afterWriteMs);
        line.clearInput();
        DirectorPager paging;
        ASSERT_TRUE(paging.Init());
        station.script({Answer::Lost, Answer::Late});
        const size_t before = station.frames().size();
        for (int i = 1; i <= 3; ++i)
            paging.enqueue(QString("000000%1").arg(i), "call");
        paging.startSending();
        tmtest::testClock().advanceMs(DirectorPager::kAcknowledgeTimeoutMs);
        paging.ReceiveTick();
        tmtest::testClock().advanceMs(DirectorPager::kLateAnswerWaitMs);
        paging.ReceiveTick(); // the second frame goes
        ASSERT_EQ(station.frames().size(), before + 2);
        tmtest::testClock().advanceMs(c.afterWriteMs);
        line.releaseFirstLate();
        paging.ReceiveTick();
        EXPECT_EQ(station.frames().size(), before + (c.acknowledgesTheNextFrame ? 3 : 2));
    }
}

// The answers of two frames in a row are lost: both frames stay given up, and the next page's
// prompt answer is its own, so the page after it goes at once.
TEST_F(Sending, AfterTwoLostAnswersTheNextPromptAnswerIsTheNextFramesOwn) {
    station.script({Answer::Lost, Answer::Lost});
    queue(4);
    pager.startSending();
    for (int lost = 0; lost < 2; ++lost) {
        tmtest::testClock().advanceMs(DirectorPager::kAcknowledgeTimeoutMs);
        pager.ReceiveTick(); // given up
        tmtest::testClock().advanceMs(DirectorPager::kLateAnswerWaitMs);
        pager.ReceiveTick(); // the next page goes
    }
    EXPECT_EQ(sent(), (QStringList{"0000001", "0000002", "0000003"}));
    pager.ReceiveTick(); // the third page's answer, come at once
    EXPECT_EQ(sent(), (QStringList{"0000001", "0000002", "0000003", "0000004"}));
    EXPECT_EQ(tmtest::lineCount(tmtest::errorLog()), 2) << tmtest::errorLog().toStdString();
}

// Answers are counted one by one, whatever reads they come in: a given-up frame's late answer
// and the next frame's own, come together, owe nothing more and send the page after them.
TEST_F(Sending, EachAnswerCountsForOneFrameWhateverReadsItComesIn) {
    const struct {
        const char* name;
        QStringList reads;
        std::vector<int> sentAfterEach; // frames written after each read
    } cases[] = {
        {"one answer a read", {"RXOK", "RXOK"}, {2, 3}},
        {"two answers in one read", {"RXOKRXOK"}, {3}},
        {"the second in pieces", {"RXOKRX", "OK"}, {2, 3}},
    };
    station.script(std::vector<Answer>(20, Answer::Lost));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        line.clearInput();
        DirectorPager paging;
        ASSERT_TRUE(paging.Init());
        const int before = static_cast<int>(station.frames().size());
        for (int i = 1; i <= 3; ++i)
            paging.enqueue(QString("000000%1").arg(i), "call");
        paging.startSending();
        tmtest::testClock().advanceMs(DirectorPager::kAcknowledgeTimeoutMs);
        paging.ReceiveTick(); // given up
        tmtest::testClock().advanceMs(DirectorPager::kLateAnswerWaitMs);
        paging.ReceiveTick(); // the second frame goes
        ASSERT_EQ(static_cast<int>(station.frames().size()), before + 2);
        // Too late to be the second frame's own: the first answer is the given-up frame's.
        tmtest::testClock().advanceMs(FrameAnswers::kPromptAnswerMs);
        for (int i = 0; i < c.reads.size(); ++i) {
            line.inject(c.reads[i].toLatin1());
            paging.ReceiveTick();
            EXPECT_EQ(static_cast<int>(station.frames().size()), before + c.sentAfterEach[i])
                << "after read " << i + 1;
        }
    }
}

// The first answer comes 12 s after its frame, when that frame has been given up: it is that
// frame's answer, not the next one's.
TEST_F(Sending, AnAnswerAfterTheTimeOutIsDroppedNotCountedForTheNextFrame) {
    station.script({Answer::Late, Answer::Late});
    queue(3);
    pager.startSending();
    tmtest::testClock().advanceMs(DirectorPager::kAcknowledgeTimeoutMs);
    pager.ReceiveTick();
    EXPECT_EQ(tmtest::lineCount(tmtest::errorLog()), 1);
    tmtest::testClock().advanceMs(2000);
    line.releaseFirstLate();
    pager.ReceiveTick();
    EXPECT_EQ(sent(), (QStringList{"0000001", "0000002"}));
    pager.ReceiveTick(); // the second frame is not answered yet
    EXPECT_EQ(sent().size(), 2);
    line.releaseFirstLate();
    pager.ReceiveTick();
    EXPECT_EQ(sent().size(), 3);
    pager.ReceiveTick();
    EXPECT_FALSE(pager.q.DequeueInProgress);
    EXPECT_EQ(station.mostUnanswered(), 1);
    EXPECT_EQ(tmtest::lineCount(tmtest::errorLog()), 1);
}

// Pages are written and their answers taken by the receive timer: nothing holds the thread
// (a read pass runs the timer's ticks between its records).
TEST_F(Sending, ABurstOfPagesNeverHoldsTheThread) {
    queue(50);
    const QDateTime start = tmtest::testClock().now();
    pager.startSending();
    for (int tick = 0; tick < 100 && pager.q.DequeueInProgress; ++tick)
        pager.ReceiveTick();
    EXPECT_EQ(station.frames().size(), 50u);
    EXPECT_FALSE(pager.q.DequeueInProgress);
    EXPECT_TRUE(pause.pauses.empty());
    EXPECT_EQ(tmtest::testClock().now(), start);
}

// Test messages take their turn in the queue: each frame, test or page, waits for the answer
// of the one before, and each goes once, in the order asked for.
TEST_F(Sending, TestMessagesGoOneAtATimeInTheirTurn) {
    station.script({Answer::Late});
    pager.enqueue("0000001", "call 1");
    pager.startSending();
    for (const QString number : {"0012345", "0012346", "0012347"})
        pager.SendTestMessage(number);
    pager.enqueue("0000002", "call 2");
    pager.startSending();
    EXPECT_EQ(sent(), QStringList{"0000001"}); // the rest wait for its answer
    line.releaseLate();
    for (int tick = 0; tick < 10 && pager.q.DequeueInProgress; ++tick)
        pager.ReceiveTick();
    EXPECT_EQ(sent(), (QStringList{"0000001", "0012345", "0012346", "0012347", "0000002"}));
    EXPECT_EQ(station.frames()[2].message, "Test message for pager 0012346");
    EXPECT_EQ(station.mostUnanswered(), 1);
    EXPECT_TRUE(tmtest::errorLog().isEmpty()) << tmtest::errorLog().toStdString();
}

// A frame the transmitter cannot take at once is passed on as it takes more; its answer is
// awaited from its end. What becomes of the first page when the transmitter has taken only the
// start of its frame.
TEST_F(Sending, AFrameTheTransmitterTakesInPartIsAwaitedToItsEnd) {
    using Then = std::function<void(DirectorPager&, tmtest::StationLine&)>;
    const struct {
        const char* name;
        Then then;
        bool notTaken; // given up with a line
    } cases[] = {
        {"the transmitter takes the rest",
         [](DirectorPager&, tmtest::StationLine& port) { port.takeKept(); }, false},
        {"it takes nothing more in time",
         [](DirectorPager& paging, tmtest::StationLine& port) {
             tmtest::testClock().advanceMs(DirectorPager::kFrameWriteTimeoutMs - 1);
             paging.ReceiveTick();
             EXPECT_FALSE(tmtest::errorLog().contains("0000001 not sent"));
             port.takes = -1;
             tmtest::testClock().advanceMs(1);
         },
         true},
        {"it goes away", // and comes back: the frame goes again whole
         [](DirectorPager& paging, tmtest::StationLine& port) {
             port.dead = true;
             paging.ReceiveTick();
             EXPECT_FALSE(paging.foundTransmitter);
             port.takes = -1;
             tmtest::testClock().advanceMs(DirectorPager::kReopenIntervalMs);
             paging.ReceiveTick(); // opened again
         },
         false},
        {"it is found again: the frame goes again whole",
         [](DirectorPager& paging, tmtest::StationLine& port) {
             port.takes = -1;
             paging.DeviceChanged(true, "/dev/ttyUSB7");
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype logBefore = tmtest::errorLog().size();
        line.clearInput();
        DirectorPager paging;
        ASSERT_TRUE(paging.Init());
        const qsizetype before = station.frames().size();
        line.takes = 3;
        paging.enqueue("0000001", "call 1");
        paging.enqueue("0000002", "call 2");
        paging.startSending();
        paging.ReceiveTick();
        EXPECT_EQ(line.bytesToWrite(), 14);
        EXPECT_EQ(paging.q.Count(), 1); // the next page waits for the frame's end
        c.then(paging, line);
        for (int tick = 0; tick < 5 && paging.q.DequeueInProgress; ++tick)
            paging.ReceiveTick();
        EXPECT_FALSE(paging.q.DequeueInProgress);
        QStringList framed;
        for (qsizetype i = before; i < qsizetype(station.frames().size()); ++i)
            framed << QString::fromLatin1(station.frames()[size_t(i)].address);
        EXPECT_EQ(framed,
                  c.notTaken ? QStringList{"0000002"} : (QStringList{"0000001", "0000002"}));
        const QString log = tmtest::errorLog().mid(logBefore);
        EXPECT_EQ(
            log.contains("message for pager 0000001 not sent: the transmitter did not take it"),
            c.notTaken)
            << log.toStdString();
        EXPECT_FALSE(log.contains("message for pager 0000002 not sent")) << log.toStdString();
        EXPECT_EQ(station.mostUnanswered(), 1);
    }
}

TEST_F(Sending, WithoutATransmitterEveryItemIsLoggedAndTheQueueGoesOn) {
    pager.foundTransmitter = false;
    queue(2);
    pager.startSending();
    EXPECT_TRUE(sent().isEmpty());
    EXPECT_FALSE(pager.q.DequeueInProgress);
    EXPECT_EQ(pager.q.Count(), 0);
    EXPECT_EQ(tmtest::lineCount(tmtest::errorLog()), 2);
}

// A transmitter that is there but takes a frame not in time costs that page alone: it is given up
// with a line, the next one goes, and the transmitter is not taken for lost.
TEST_F(Sending, AFrameTheTransmitterDoesNotTakeIsGivenUpAlone) {
    std::vector<bool> told;
    pager.ConnectionChanged = [&told](bool connected) { told.push_back(connected); };
    line.refuseWrites = 1;
    queue(2);
    pager.startSending();
    EXPECT_EQ(sent(), QStringList{"0000002"});
    EXPECT_TRUE(pager.foundTransmitter);
    EXPECT_TRUE(told.empty());
    pager.ReceiveTick();
    EXPECT_FALSE(pager.q.DequeueInProgress);
    EXPECT_EQ(pager.q.Count(), 0);
    const QString log = tmtest::errorLog();
    EXPECT_TRUE(log.contains("message for pager 0000001 not sent: the transmitter did not take it"))
        << log.toStdString();
    EXPECT_FALSE(log.contains("went away")) << log.toStdString();
}

// A transmitter pulled out while its frame waits for the answer: that answer cannot come, and
// the page may never have gone out, so the frame goes back to the queue and goes first once the
// transmitter is back.
TEST_F(Sending, ATransmitterThatGoesAwayTakesTheWaitWithIt) {
    station.script({Answer::Lost});
    queue(1);
    pager.startSending();
    adapter.plugged = false;
    EXPECT_FALSE(pager.DeviceChanged(false, "/dev/ttyUSB7"));
    EXPECT_FALSE(pager.q.DequeueInProgress);
    adapter.plugged = true;
    EXPECT_TRUE(pager.DeviceChanged(true, "/dev/ttyUSB7"));
    EXPECT_EQ(sent(), (QStringList{"0000001", "0000001"}));
    pager.enqueue("0000002", "call 2");
    pager.startSending();
    pager.ReceiveTick();
    EXPECT_EQ(sent(), (QStringList{"0000001", "0000001", "0000002"}));
}

// Pages held up behind frames the transmitter never answers wait longer than the bound before
// it goes away; they are given up only once it has been away for the whole bound.
TEST_F(Sending, TheBoundCountsFromWhenTheTransmitterWentAway) {
    station.script(std::vector<Answer>(30, Answer::Lost));
    for (int i = 0; i < 30; ++i)
        pager.enqueue(QString("00001%1").arg(i, 2, 10, QChar('0')), "call");
    pager.startSending();
    const qint64 step = DirectorPager::kAcknowledgeTimeoutMs;
    for (qint64 waited = 0; waited <= DirectorPager::kUnsentGiveUpMs; waited += step) {
        tmtest::testClock().advanceMs(step);
        pager.ReceiveTick();
    }
    adapter.plugged = false;
    EXPECT_FALSE(pager.DeviceChanged(false, "/dev/ttyUSB7"));
    pager.ReceiveTick();
    const int waiting = pager.q.Count();
    ASSERT_GT(waiting, 0);
    EXPECT_FALSE(tmtest::errorLog().contains("not sent")) << tmtest::errorLog().toStdString();
    tmtest::testClock().advanceMs(DirectorPager::kUnsentGiveUpMs);
    pager.ReceiveTick();
    EXPECT_EQ(pager.q.Count(), 0);
    EXPECT_EQ(tmtest::errorLog().count("not sent"), waiting);
}

// Pages that fall due while the transmitter is away wait for it; one that waits longer than the
// bound is given up with one line naming its pager.
TEST_F(Sending, PagesWaitForATransmitterThatWentAwayWithinABound) {
    adapter.plugged = false;
    EXPECT_FALSE(pager.DeviceChanged(false, "/dev/ttyUSB7"));
    EXPECT_TRUE(pager.takesPages());
    queue(1);
    pager.startSending();
    tmtest::testClock().advanceMs(DirectorPager::kUnsentGiveUpMs - 60000);
    pager.enqueue("0000002", "call 2");
    pager.startSending();
    pager.ReceiveTick();
    EXPECT_EQ(pager.q.Count(), 2);
    EXPECT_TRUE(tmtest::errorLog().isEmpty()) << tmtest::errorLog().toStdString();
    tmtest::testClock().advanceMs(60000);
    pager.ReceiveTick();
    EXPECT_EQ(pager.q.Count(), 1);
    EXPECT_EQ(tmtest::lineCount(tmtest::errorLog()), 1);
    EXPECT_TRUE(tmtest::errorLog().contains("message for pager 0000001 not sent"))
        << tmtest::errorLog().toStdString();

    adapter.plugged = true;
    EXPECT_TRUE(pager.DeviceChanged(true, "/dev/ttyUSB7"));
    EXPECT_EQ(sent(), QStringList{"0000002"});
    EXPECT_EQ(tmtest::lineCount(tmtest::errorLog()), 1);

    // A transmitter never found in this run takes no pages.
    adapter.plugged = false;
    DirectorPager never;
    EXPECT_FALSE(never.Init());
    EXPECT_FALSE(never.takesPages());
}
