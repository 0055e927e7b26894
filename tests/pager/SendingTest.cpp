#include "PagerFixture.h"
#include "link/DeviceLister.h"
#include "link/LinkPorts.h"
#include "pager/DirectorPager.h"

#include <gtest/gtest.h>

using namespace tally;
using sim::Answer;

namespace {

class OneAdapter final : public SystemSerialDevices {
public:
    std::vector<SerialDevice> list() const override {
        SerialDevice device;
        device.path = "/dev/ttyUSB7";
        device.hardwareId = "FTDIBUS\\COMPORT&VID_2A3F&PID_0001";
        return {device};
    }
};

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
    OneAdapter adapter;
    const SystemSerialDevices::ScopedInstall adapterInstalled{adapter};
    const BlockingPause::ScopedInstall pauseInstalled{pause};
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
    EXPECT_EQ(pause.pauses, std::vector{std::chrono::milliseconds(500)});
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
    // "RX" arrives during the wait after the frame, "OK" with the next receive event.
    station.script({Answer::Split, Answer::Lost});
    queue(3);
    pager.startSending();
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

TEST_F(Sending, WhatArrivesDuringTheWaitStaysForTheReceiveEvent) {
    QString received;
    pager.xmit.OnChange = [&received](const QString& rslt) { received += rslt; };
    EXPECT_EQ(pager.xmit.SendMessageToPager("0000009", "x"), "RXOK");
    pager.xmit.ReceiveTick();
    EXPECT_EQ(received, "RXOK");
}

TEST_F(Sending, ALostAcknowledgementGivesUpAfterTheTimeOut) {
    station.script({Answer::Lost});
    queue(2);
    pager.startSending();
    tmtest::testClock().advanceMs(DirectorPager::kAcknowledgeTimeoutMs - 1);
    pager.ReceiveTick();
    EXPECT_EQ(sent().size(), 1);
    tmtest::testClock().advanceMs(1);
    pager.ReceiveTick();
    EXPECT_EQ(sent().size(), 2);
    EXPECT_EQ(tmtest::lineCount(tmtest::errorLog()), 1);
    EXPECT_TRUE(tmtest::errorLog().contains("no acknowledgement") &&
                tmtest::errorLog().contains("pager=0000001"))
        << tmtest::errorLog().toStdString();
    pager.ReceiveTick();
    EXPECT_FALSE(pager.q.DequeueInProgress);
}

TEST_F(Sending, ATestMessageSendsTheOldestItemAtOnce) {
    station.script({Answer::Late});
    queue(2);
    pager.startSending();
    pager.SendTestMessage("0012345");
    EXPECT_EQ(sent(), (QStringList{"0000001", "0000002"}));
    EXPECT_EQ(pager.q.Count(), 1);
    EXPECT_EQ(pager.q.Peek().message, "Test message for pager 0012345");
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
