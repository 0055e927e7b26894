#include "LinkFixture.h"

#include "link/ByteExchange.h"
#include "link/CommandExchange.h"
#include "link/LinkState.h"
#include "platform/Error.h"
#include "platform/WindowWait.h"
#include "support/TestHarness.h"

#include <QTimer>
#include <algorithm>
#include <gmock/gmock.h>
#include <optional>

using namespace tally;
using sim::FaultKind;

namespace {

const Bytes kResetPacket{65, 3, 135, 193};
const Bytes kReRequest{192, 193};
const Bytes kResyncZeros(65, 0);
const Bytes kFirmware{2, 7, 5}; // "1.2.7", protocol level 5

struct FaultCase {
    const char* name;
    FaultKind kind;
    int atByte;
    uint8_t value;
    std::vector<Bytes> writes;
    QStringList errorLines;
};

using PacketExchange = LinkTest;

class ByteFraming : public LinkTest {
protected:
    ByteFraming() { useByteProtocol(); }

    static std::vector<Bytes> single(const Bytes& bytes) {
        std::vector<Bytes> each;
        for (const uint8_t b : bytes)
            each.push_back({b});
        return each;
    }
};

} // namespace

TEST_F(PacketExchange, ResetIsOnePacketAnsweredPositionByPosition) {
    const CommandReply reply = ExecuteServerCommand({3});
    EXPECT_EQ(reply.responseCode, 7);
    EXPECT_FALSE(reply.hasData);
    EXPECT_FALSE(reply.error);
    EXPECT_TRUE(reply.data.empty());
    EXPECT_EQ(writes(), std::vector<Bytes>{kResetPacket});
    EXPECT_THAT(station().executed(), testing::ElementsAre(testing::ElementsAre(3)));
}

TEST_F(PacketExchange, ResponseDataComeInASecondPacket) {
    const CommandReply reply = ExecuteServerCommand({0});
    EXPECT_EQ(reply.responseCode, 67);
    EXPECT_TRUE(reply.hasData);
    EXPECT_EQ(reply.data, kFirmware);
    ASSERT_EQ(writes().size(), 2u);
    EXPECT_EQ(writes()[1], (Bytes{0xC2, 0xC3, 0xC4}));
}

TEST_F(PacketExchange, DisturbancesAreRecoveredAndEachFailedAttemptLogged) {
    const FaultCase cases[] = {
        {"wrong checksum",
         FaultKind::CorruptChecksum,
         1,
         0,
         {kResetPacket, kReRequest},
         {"ExCmd error: 1 - 3; 2; 4"}},
        {"code above 126",
         FaultKind::ReplaceAnswer,
         3,
         200,
         {kResetPacket, kReRequest},
         {"ExCmd error: 1 - 3; 2; 4"}},
        {"2 for the last command byte",
         FaultKind::ReplaceAnswer,
         2,
         2,
         {kResetPacket, kResyncZeros, kResetPacket},
         {"ExCmd error: 1 - 1; 0; 4", "ExCmd error: 2 - 2; 0; 4"}},
        {"asked again",
         FaultKind::ForceResponse,
         1,
         4,
         {kResetPacket, kResetPacket},
         {"ExCmd error: 1 - 2; 0; 4"}},
        {"one answer too many",
         FaultKind::ExtraAnswer,
         4,
         0,
         {kResetPacket, kResyncZeros, kResetPacket},
         {"ExCmd error: 1 - 1; 0; 4", "ExCmd error: 2 - 2; 0; 4"}},
        // The answers that did come are dropped before the resynchronisation goes out.
        {"lost byte",
         FaultKind::DropByte,
         2,
         0,
         {kResetPacket, kResyncZeros, kResetPacket},
         {"ExCmd error: 1 - 1; 0; 4", "ExCmd error: 2 - 2; 0; 4"}},
        {"station reset",
         FaultKind::Reset,
         2,
         0,
         {kResetPacket, kResyncZeros, kResetPacket},
         {"ExCmd error: 1 - 1; 0; 4", "ExCmd error: 2 - 2; 0; 4"}},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        useStation({});
        const qsizetype linesBefore = logLines("USBComErr.log").size();
        inject(c.kind, c.atByte, 1, c.value);
        const CommandReply reply = ExecuteServerCommand({3});
        EXPECT_EQ(reply.responseCode, 7);
        EXPECT_FALSE(reply.error);
        EXPECT_EQ(writes(), c.writes);
        EXPECT_EQ(logLines("USBComErr.log").mid(linesBefore), c.errorLines);
        EXPECT_FALSE(StationLink.ByteLogMode); // on while failing, off after the success
    }
}

TEST_F(PacketExchange, ByteLogFollowsTheRecoveryAfterAFailedAttempt) {
    inject(FaultKind::DropByte, 2);
    ExecuteServerCommand({3});
    const QString zeros = QStringList(65, "0").join(',');
    EXPECT_EQ(logLines("ByteComm.log"),
              QStringList({"S " + zeros, "R " + zeros, "S 65,3,135,193", "R 1,3,7,7"}));
}

TEST_F(PacketExchange, AnUnansweredDataPacketIsRequestedAgain) {
    inject(FaultKind::DropByte, 5);
    const CommandReply reply = ExecuteServerCommand({0});
    EXPECT_EQ(reply.responseCode, 67);
    EXPECT_EQ(reply.data, kFirmware);
    EXPECT_FALSE(reply.error);
    EXPECT_EQ(reply.errorType, NoAnswerError); // the packet protocol never resets it
    const Bytes data{0xC2, 0xC3, 0xC4};
    EXPECT_EQ(writes(), (std::vector<Bytes>{{65, 0, 132, 193}, data, kReRequest, data}));
    EXPECT_EQ(logLines("USBComErr.log"), QStringList{"ExCmd error: 1 - 3; 1; 4"});
}

TEST_F(PacketExchange, EveryAttemptSendsItsPacketWhateverAnEarlierOneLeftBehind) {
    // A record of 12 bytes; one answer lost in each of the first three data packets, so that
    // each attempt leaves the answers that did come behind.
    const Bytes record{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    station().queueRecord(record);
    for (const int lost : {5, 25, 40})
        inject(FaultKind::DropByte, lost);
    const CommandReply reply = ExecuteServerCommand({4});
    EXPECT_EQ(reply.responseCode, 76);
    EXPECT_FALSE(reply.error);
    EXPECT_EQ(reply.data, record);
    const Bytes command{65, 4, 136, 193};
    const Bytes data{0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD};
    EXPECT_EQ(writes(), (std::vector<Bytes>{command, data, kReRequest, data, kReRequest, data,
                                            kReRequest, data}));
    EXPECT_EQ(logLines("USBComErr.log"),
              QStringList({"ExCmd error: 1 - 3; 1; 4", "ExCmd error: 2 - 3; 1; 4",
                           "ExCmd error: 3 - 3; 1; 4"}));
}

TEST_F(PacketExchange, SixFailedAttemptsGiveCode4AndLeaveByteLoggingOnUntilASuccess) {
    StationLink.ByteLogMode = true; // switched on by hand: a later success still switches it off
    // No answer to the command packet and the five resynchronisations that follow it.
    inject(FaultKind::MuteAnswer, 1, 4 + 5 * 65);
    const CommandReply failed = ExecuteServerCommand({3});
    EXPECT_EQ(failed.responseCode, kPacketProtocolFailure);
    EXPECT_TRUE(failed.error);
    EXPECT_TRUE(failed.failed());
    EXPECT_FALSE(failed.portDead);
    EXPECT_TRUE(StationLink.ByteLogMode);
    EXPECT_TRUE(StationLink.ByteLogByFailure);
    QStringList expected;
    for (int attempt = 1; attempt <= 6; ++attempt)
        expected << QString("ExCmd error: %1 - 1; 0; 4").arg(attempt);
    EXPECT_EQ(logLines("USBComErr.log"), expected);

    const CommandReply next = ExecuteServerCommand({3});
    EXPECT_EQ(next.responseCode, 7);
    EXPECT_FALSE(StationLink.ByteLogMode);
    EXPECT_FALSE(StationLink.ByteLogByFailure);
}

TEST_F(PacketExchange, APortThatWentAwayFailsEveryAttemptQuietly) {
    inject(FaultKind::PortGone, 1);
    const CommandReply reply = ExecuteServerCommand({3});
    EXPECT_EQ(reply.responseCode, kPacketProtocolFailure);
    EXPECT_TRUE(reply.error);
    EXPECT_TRUE(reply.portDead);
    EXPECT_TRUE(port().isDead());
    EXPECT_EQ(logLines("USBComErr.log").size(), 6);
}

TEST_F(PacketExchange, CommandsWithoutACodeOrLongerThanTheLengthByteAllowsAreRefused) {
    EXPECT_THROW(ExecuteServerCommand({}), TmError);
    // 63 bytes would give the length byte 127, which the base station reads as a request.
    EXPECT_THROW(ExecuteServerCommand(Bytes(63, 5)), TmError);
    EXPECT_TRUE(writes().empty());
    EXPECT_NO_THROW(ExecuteServerCommand(Bytes(62, 5)));
}

// A command asked from inside another's wait for its answer (a window's timer that fires
// meanwhile) is not sent: it fails at once and leaves a line, and the waiting command gets its own
// answer. In both protocols.
TEST_F(PacketExchange, ACommandAskedWhileAnotherWaitsForItsAnswerIsNotSent) {
    for (const bool byteProtocol : {false, true}) {
        SCOPED_TRACE(byteProtocol);
        if (byteProtocol)
            useByteProtocol();
        // The first answer is lost: the reset waits for it and asks again.
        inject(FaultKind::MuteAnswer, 1);
        const qsizetype linesBefore = logLines("USBComErr.log").size();
        std::optional<CommandReply> inner;
        QTimer timer;
        // A timer that a wait lets in (as the firmware dialogs' waits do).
        const WindowWait::EndsWaits letIn(timer);
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &timer,
                         [&] { inner = ExecuteServerCommand({0}); });
        timer.start(0);
        const CommandReply reset = ExecuteServerCommand({3});
        EXPECT_EQ(reset.responseCode, 7);
        EXPECT_FALSE(reset.failed());
        ASSERT_TRUE(inner.has_value()) << "no timer fired inside the wait";
        EXPECT_TRUE(inner->failed());
        // The reset, run again where its lost answer made the exchange send it again.
        EXPECT_THAT(station().executed(), testing::Each(testing::ElementsAre(3)));
        EXPECT_THAT(logLines("USBComErr.log").mid(linesBefore),
                    testing::Contains("ExCmd error: command 0 asked while another waited for its "
                                      "answer; not sent"));
        // Once the exchange has ended, the next command goes.
        EXPECT_EQ(ExecuteServerCommand({0}).responseCode, 67);
    }
}

TEST_F(ByteFraming, EachByteIsASingleExchangeAndDataAreRequestedOneByOne) {
    const CommandReply reset = ExecuteServerCommand({3});
    EXPECT_EQ(reset.responseCode, 7);
    EXPECT_FALSE(reset.hasData);
    EXPECT_EQ(writes(), single({65, 3, 135}));

    const CommandReply firmware = ExecuteServerCommand({0});
    EXPECT_EQ(firmware.responseCode, 67);
    EXPECT_TRUE(firmware.hasData);
    EXPECT_FALSE(firmware.error);
    EXPECT_EQ(firmware.data, kFirmware);
    const std::vector<Bytes> all = writes();
    EXPECT_EQ(std::vector<Bytes>(all.end() - 4, all.end()), single({0xC2, 0xC3, 0xC4, 0xC1}));
}

TEST_F(ByteFraming, ALostByteResynchronisesTheLinkAndSendsTheFrameAgain) {
    inject(FaultKind::DropByte, 2);
    const CommandReply reply = ExecuteServerCommand({3});
    EXPECT_EQ(reply.responseCode, 7);
    // The station takes the first two zeros as the rest of its frame, the third finds it idle.
    EXPECT_EQ(writes(), single({65, 3, 0, 0, 0, 65, 3, 135}));
    EXPECT_THAT(station().executed(), testing::ElementsAre(testing::ElementsAre(3)));
    EXPECT_TRUE(logLines("USBComErr.log").isEmpty());
}

TEST_F(ByteFraming, ResynchronisationGivesUp) {
    struct Case {
        const char* name;
        FaultKind kind;
        int count;
        uint8_t value;
    };
    const Case cases[] = {{"70 zeros answered 5", FaultKind::ReplaceAnswer, 70, 5},
                          {"10 zeros unanswered", FaultKind::MuteAnswer, 10, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useByteProtocol();
        inject(FaultKind::DropByte, 2);
        inject(c.kind, 3, c.count, c.value);
        const CommandReply reply = ExecuteServerCommand({3});
        EXPECT_EQ(reply.responseCode, kByteProtocolFailure);
        EXPECT_FALSE(reply.error);
        EXPECT_EQ(writes().size(), 2u + c.count);
    }
}

TEST_F(ByteFraming, ResponseDataFailures) {
    // A wrong checksum costs one more pass over the data.
    inject(FaultKind::CorruptChecksum, 1);
    CommandReply reply = ExecuteServerCommand({0});
    EXPECT_EQ(reply.data, kFirmware);
    EXPECT_FALSE(reply.error);
    EXPECT_EQ(reply.errorType, NoExchangeError);
    EXPECT_EQ(writes().size(), 3u + 8u);

    // A data request unanswered five times ends the fetching.
    useByteProtocol();
    inject(FaultKind::MuteAnswer, 4, 5);
    reply = ExecuteServerCommand({0});
    EXPECT_EQ(reply.responseCode, 67);
    EXPECT_TRUE(reply.hasData);
    EXPECT_TRUE(reply.error);
    EXPECT_EQ(reply.errorType, NoAnswerError);
    EXPECT_TRUE(reply.data.empty());

    // Five wrong checksums.
    useByteProtocol();
    inject(FaultKind::CorruptChecksum, 1, 5);
    reply = ExecuteServerCommand({0});
    EXPECT_TRUE(reply.error);
    EXPECT_EQ(reply.errorType, ResponseCheckError);
    EXPECT_TRUE(reply.data.empty());
}

TEST_F(ByteFraming, ACodeAbove126IsAnInvalidResponseNotAnOverflow) {
    inject(FaultKind::ForceResponse, 1, 1, 130);
    const CommandReply reply = ExecuteServerCommand({0});
    EXPECT_EQ(reply.responseCode, kByteProtocolFailure);
    EXPECT_FALSE(reply.hasData);
    EXPECT_TRUE(reply.error);
    EXPECT_EQ(reply.errorType, ResponseCheckError);
    EXPECT_EQ(writes(), single({65, 0, 132})); // no data is requested
}

TEST_F(ByteFraming, APortThatWentAwayEndsTheCommandAtOnce) {
    inject(FaultKind::PortGone, 1);
    tmtest::prompts().answerMessage(PromptResult::Ok);
    const CommandReply reply = ExecuteServerCommand({3});
    EXPECT_EQ(reply.responseCode, kByteProtocolFailure);
    EXPECT_TRUE(reply.failed());
    EXPECT_TRUE(reply.portDead);
    EXPECT_EQ(writes().size(), 1u);
    EXPECT_EQ(tmtest::prompts().messages().size(), 1u);
}

TEST_F(ByteFraming, APortThatGoesAwayLaterEndsTheCommandWithOneMessage) {
    struct Case {
        const char* name;
        std::vector<sim::Fault> faults;
        int responseCode;
        int errorType;
        size_t writes;
    };
    const Case cases[] = {
        // The command byte is lost; the port goes away at the first byte of the
        // resynchronisation.
        {"resynchronising",
         {{FaultKind::DropByte, 2}, {FaultKind::PortGone, 3}},
         kByteProtocolFailure,
         NoExchangeError,
         3},
        // The port goes away at the first data request of the firmware reply.
        {"fetching data", {{FaultKind::PortGone, 4}}, 67, NoAnswerError, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useByteProtocol();
        WithdrawUnusablePortNotice(); // each case is a loss of its own: found again before it
        for (const sim::Fault& fault : c.faults)
            station().inject(fault);
        const size_t shown = tmtest::prompts().messages().size();
        tmtest::prompts().answerMessage(PromptResult::Ok);
        const CommandReply reply = ExecuteServerCommand({0});
        EXPECT_EQ(reply.responseCode, c.responseCode);
        EXPECT_EQ(reply.errorType, c.errorType);
        EXPECT_TRUE(reply.failed());
        EXPECT_TRUE(reply.portDead);
        EXPECT_EQ(writes().size(), c.writes);
        EXPECT_EQ(tmtest::prompts().messages().size(), shown + 1);
    }
}

// A command the station ran whose answer was lost is not sent again under RepeatPolicy::Never:
// the acknowledge (22) run twice would drop a record nobody read. Before the station can have
// run it (its frame did not get through whole, or it was refused intact for a bad check
// byte), the command still goes out again.
using NeverRepeated = LinkTest;

TEST_F(NeverRepeated, ALostAnswerGivesTheOutcomeUnknownAndTheCommandRunsOnce) {
    struct Case {
        const char* name;
        bool packet;
        sim::Fault fault;
        RepeatPolicy repeat;
        size_t runs;
        bool outcomeUnknown;
        size_t recordsLeft;
    };
    const Case cases[] = {
        // The 22 packet (length, code, check byte, checksum request) is taken, its answers lost.
        {"packet, answers lost, never",
         true,
         {FaultKind::MuteAnswer, 1, 4},
         RepeatPolicy::Never,
         1,
         true,
         2},
        {"packet, answers lost, allowed",
         true,
         {FaultKind::MuteAnswer, 1, 4},
         RepeatPolicy::Allowed,
         2,
         false,
         1},
        // The response code 7 reads as 4 (bad check byte) but its checksum does not fit 4: the
        // station may have run it.
        {"packet, response garbled to 4, never",
         true,
         {FaultKind::ReplaceAnswer, 3, 1, 4},
         RepeatPolicy::Never,
         1,
         true,
         2},
        // The check byte's answer (the response code) is lost: the station ran it.
        {"byte, response lost, never",
         false,
         {FaultKind::MuteAnswer, 3, 1},
         RepeatPolicy::Never,
         1,
         true,
         2},
        {"byte, response lost, allowed",
         false,
         {FaultKind::MuteAnswer, 3, 1},
         RepeatPolicy::Allowed,
         2,
         false,
         1},
        // The code byte is lost on the way in: the frame never got through, so it goes again.
        {"byte, frame byte lost, never",
         false,
         {FaultKind::DropByte, 2, 1},
         RepeatPolicy::Never,
         1,
         false,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.packet)
            useStation({});
        else
            useStation(ByteStationOptions());
        for (const Bytes& record : {Bytes{1, 2, 3}, Bytes{4, 5, 6}, Bytes{7, 8, 9}})
            station().queueRecord(record);
        ASSERT_EQ(ExecuteServerCommand({4}).data, (Bytes{1, 2, 3}));
        station().inject(c.fault);
        const CommandReply reply = ExecuteServerCommand({22}, c.repeat);
        EXPECT_EQ(size_t(std::count(station().executed().begin(), station().executed().end(),
                                    Bytes(1, 22))),
                  c.runs);
        EXPECT_EQ(reply.outcomeUnknown, c.outcomeUnknown);
        EXPECT_EQ(reply.failed(), c.outcomeUnknown);
        EXPECT_EQ(station().records().size(), c.recordsLeft);
    }
}
