/*
 * Sends single bytes to a simulated station and checks the replies, the log and the message boxes
 * that come of them. A reply carries its value together with failed() and portDead, since zero is
 * a valid answer. Fault positions count from the injection, so each fault is set just before the
 * exchange it is meant for. StationLink is shared state that picks the protocol and switches the
 * byte log, and the notice of an unusable port lasts across exchanges until it is withdrawn.
 */
#include "LinkFixture.h"

#include "common/Texts.h"
#include "link/ByteExchange.h"
#include "link/CommandExchange.h"
#include "link/Framing.h"
#include "link/LinkPorts.h"
#include "link/LinkState.h"
#include "platform/Error.h"
#include "support/TestHarness.h"

using namespace tally;
using sim::FaultKind;
using tmtest::prompts;

namespace {

class ByteExchange : public LinkTest {
protected:
    ByteExchange() { useByteProtocol(); }

    // Reads the station's device name the way the port probe does.
    QString identify() {
        // This byte has to go first, and its own reply is not part of the name; each of the 16
        // requests after it brings one character.
        TransportData(0x80);
        QString name;
        for (int i = 0; i < 16; ++i)
            name += QChar(TransportData(85).value);
        return name;
    }
};

// Fails the first write with an error that leaves the port usable.
class FirstWriteFails final : public SerialPort {
public:
    // Holds a reference only, so the wrapped port must outlive this object.
    explicit FirstWriteFails(SerialPort& inner) : m_inner(inner) {}
    void open() override {}
    void close() override {}
    bool isOpen() const override { return true; }
    bool isDead() const override { return false; }
    void setDtr(bool) override {}
    void setRts(bool) override {}
    int bytesWaiting() override { return m_inner.bytesWaiting(); }
    QByteArray read() override { return m_inner.read(); }
    void write(const QByteArray& bytes) override {
        // The counter is raised after the comparison: the first write throws and its byte never
        // reaches the inner port, while later writes pass through.
        if (m_failed++ == 0)
            throw TmError(ErrorNumber::PortIoFailed, "write failed", "SerialPort");
        m_inner.write(bytes);
    }
    void clearInput() override { m_inner.clearInput(); }
    bool waitForBytes(int count, const QDeadlineTimer& deadline) override {
        return m_inner.waitForBytes(count, deadline);
    }

private:
    SerialPort& m_inner;
    int m_failed = 0;
};

} // namespace

TEST_F(ByteExchange, AReplyOfZeroIsToldFromNoReply) {
    ByteReply reply = TransportData(0);
    EXPECT_EQ(reply.value, 0);
    EXPECT_FALSE(reply.failed());
    inject(FaultKind::MuteAnswer, 1);
    reply = TransportData(0);
    EXPECT_EQ(reply.value, 0);
    EXPECT_TRUE(reply.failed());
    reply = TransportData(0x40);
    EXPECT_EQ(reply.value, 0x11);
    EXPECT_FALSE(reply.failed());
}

TEST_F(ByteExchange, TwoBytesAtOnceAreNoReplyAndTheNextExchangeDrainsThem) {
    inject(FaultKind::ExtraAnswer, 1);
    ByteReply reply = TransportData(0x40);
    EXPECT_EQ(reply.value, 0);
    EXPECT_TRUE(reply.failed());
    // Neither byte was taken as the answer; both stay in the input until the next exchange.
    EXPECT_EQ(port().bytesWaiting(), 2);
    reply = TransportData(0x40);
    EXPECT_EQ(reply.value, 0x11);
    EXPECT_FALSE(reply.failed());
}

TEST_F(ByteExchange, StaleInputThatNineReadsCannotDrainStopsTheExchangeBeforeItSends) {
    // One byte per read makes the limit countable: nine reads leave one of ten bytes, so nothing
    // is sent, whereas nine bytes are drained just in time.
    port().setInputLength(1);
    port().inject(QByteArray(10, 'x'));
    ByteReply reply = TransportData(0x40);
    EXPECT_EQ(reply.value, 0);
    EXPECT_TRUE(reply.failed());
    EXPECT_TRUE(writes().empty());

    port().clearInput();
    port().inject(QByteArray(9, 'x'));
    reply = TransportData(0x40);
    EXPECT_EQ(reply.value, 0x11);
    EXPECT_FALSE(reply.failed());
}

TEST_F(ByteExchange, ByteLogHasOneLinePerByteAndMarksWhereACommandStarts) {
    StationLink.ByteLogMode = true;
    EXPECT_EQ(ExecuteServerCommand({3}).responseCode, 7);
    EXPECT_EQ(ExecuteServerCommand({7, 0}).responseCode, 10);
    inject(FaultKind::MuteAnswer, 1);
    TransportData(0);
    // The frame starts with 64 plus the command's length, 66 for two bytes, and the check byte
    // covers it too. The station answers 1 to that first byte, 2 to a command byte with more to
    // follow, 3 to the last one and the response code to the check byte.
    const QString k = QString::number(CheckByte(FrameChecksum({66, 7, 0})));
    EXPECT_EQ(logLines("ByteComm.log"),
              QStringList({"S 65 new", "R 1", "S 3", "R 3", "S 135", "R 7",                 //
                           "S 66 new", "R 1", "S 7", "R 2", "S 0", "R 3", "S " + k, "R 10", //
                           "S 0", "Transport byte error"}));
}

TEST_F(ByteExchange, APortThatWentAwayIsReportedOnlyWithTheByteProtocol) {
    inject(FaultKind::PortGone, 1);
    prompts().answerMessage(PromptResult::Ok);
    ByteReply reply = TransportData(0);
    EXPECT_EQ(reply.value, 0);
    EXPECT_TRUE(reply.failed());
    EXPECT_TRUE(reply.portDead);
    ASSERT_EQ(prompts().messages().size(), 1u);
    const MessageRequest& box = prompts().messages()[0];
    EXPECT_TRUE(box.text.startsWith("Error: 8021\rDescription: ")) << box.text.toStdString();
    EXPECT_TRUE(box.text.endsWith("\r" + GetText(1046)));
    EXPECT_EQ(box.icon, PromptIcon::Critical);

    // Once a loss: the exchanges until the station is found again meet the same port.
    inject(FaultKind::PortGone, 1);
    // No answer is queued here, because the notice already shown covers this loss.
    EXPECT_TRUE(TransportData(0).portDead);
    EXPECT_EQ(prompts().messages().size(), 1u);
    WithdrawUnusablePortNotice(); // found again
    inject(FaultKind::PortGone, 1);
    prompts().answerMessage(PromptResult::Ok);
    EXPECT_TRUE(TransportData(0).portDead);
    EXPECT_EQ(prompts().messages().size(), 2u);
    // Withdrawn once more, so that the silence below comes from the packet protocol and not from a
    // notice still standing.
    WithdrawUnusablePortNotice();

    StationLink.PacketMode = 1;
    reply = TransportData(0);
    EXPECT_TRUE(reply.failed());
    EXPECT_TRUE(reply.portDead);
    EXPECT_EQ(prompts().messages().size(), 2u);
}

TEST_F(ByteExchange, AnyOtherPortErrorIsShownAndTheExchangeGoesOn) {
    FirstWriteFails flaky(port());
    // Puts the wrapper in the place of port 0 until the end of the test; it is declared after the
    // wrapper and so is undone before the wrapper goes.
    const LinkPorts::ScopedInstall installed(0, flaky);
    prompts().answerMessage(PromptResult::Yes);
    const ByteReply failed = TransportData(0x40);
    EXPECT_EQ(failed.value, 0);
    EXPECT_TRUE(failed.failed()); // the box is not the only report
    EXPECT_FALSE(failed.portDead);
    ASSERT_EQ(prompts().messages().size(), 1u);
    EXPECT_TRUE(prompts().messages()[0].text.contains("Form: TransportData"));
    // The second write passes through the wrapper, so the station answers as usual.
    EXPECT_EQ(TransportData(0x40).value, 0x11);
}

TEST_F(ByteExchange, CommunicationVersionFollowsTheDeviceName) {
    QString version = "unchanged";
    EXPECT_FALSE(GetCommunicationVersion(version)); // an idle station answers the first zero
    EXPECT_EQ(version, "unchanged");

    EXPECT_EQ(identify(), "RFTMSERVER000001");
    EXPECT_TRUE(GetCommunicationVersion(version));
    EXPECT_EQ(version, "1.1");

    // Reading the name again brings the station back to where it gives its version; otherwise the
    // call would fail as for an idle station, whatever the muted answer did.
    identify();
    inject(FaultKind::MuteAnswer, 2); // the second zero goes unanswered
    version = "unchanged";
    EXPECT_FALSE(GetCommunicationVersion(version));
    EXPECT_EQ(version, "unchanged");
}
