/*
 * Exercises the cable routines against a terminal whose memory and echoes the tests set up. The
 * decoding tests store bytes at fixed addresses and check the values read back; the write tests
 * spoil echoes and count the bytes that arrive. The last two run the whole analysis report, once
 * to its end and once for each early ending. ReadTerminalVersionPointer has to run before the
 * edition or firmware text is read, since both start from the pointer it fetches. CableState keeps
 * a failed write's flag between calls.
 */
#include "TerminalFixture.h"
#include "support/TestHarness.h"

#include "common/Texts.h"

using namespace tally;

namespace {

using TerminalCableTest = TerminalTest;

TEST_F(TerminalCableTest, DecodesSectionChannelTableAndEdition) {
    QString section;
    int channel = 0;
    // One block serves all the reads below: section B comes from 0xC1, and table 147 from 0x47 and
    // 0x01 taken as decimal digits, 01 then 47.
    terminal.store(0x0F00, {0xC1, 0x47, 0x01, 9});
    ReadTerminalSectionAndChannel(0x20, section, channel);
    EXPECT_EQ(section, "B");
    EXPECT_EQ(channel, 2);
    ReadTerminalSectionAndChannel(0x21, section, channel);
    EXPECT_EQ(channel, 9);
    // Clears the 9 left by the read for 0x21, which took the fourth byte; for 0x10 that byte must
    // not come back as the channel.
    channel = 0;
    ReadTerminalSectionAndChannel(0x10, section, channel);
    EXPECT_EQ(channel, 0);
    EXPECT_EQ(ReadTerminalTable(), 147);

    // A pointer with low byte 0 or 1 finds its edition letter on the page below.
    for (const uint8_t low : {0, 1}) {
        terminal.store(0x0EFE, {0x0E, low});
        // The letter lies two below the pointer, so 0x0E00 leads to 0x0DFE and 0x0E01 to 0x0DFF:
        // the subtraction has to borrow from the high byte.
        terminal.store(static_cast<uint16_t>(0x0E00 + low - 2), {'a'});
        ReadTerminalVersionPointer();
        EXPECT_EQ(ReadTerminalEdition(), "a") << int(low);
    }
}

TEST_F(TerminalCableTest, DataByteIsSentElevenTimesAtMost) {
    struct Case {
        int wrongEchoes;
        bool written;
    };
    // After 10 wrong echoes the eleventh sending succeeds; after 11 the write gives up. Either way
    // 11 data bytes arrive.
    for (const Case c : {Case{10, true}, Case{11, false}}) {
        CableState() = {};
        terminal.failDataEchoes(c.wrongEchoes);
        const long before = terminal.dataBytesReceived();
        uint8_t high = 0x10;
        uint8_t low = 0x20;
        SetTerminalAddress(high, low);
        if (!c.written)
            tmtest::prompts().answerMessage(PromptResult::Ok);
        EXPECT_EQ(WriteTerminalByte(0x99, high, low), c.written);
        EXPECT_EQ(terminal.dataBytesReceived() - before, 11);
        // The address moves on only after a confirmed write, so a failed one leaves it at the
        // refused byte.
        EXPECT_EQ(low, c.written ? 0x21 : 0x20);
        EXPECT_EQ(CableState().CableWriteFailed, !c.written);
    }
    EXPECT_EQ(tmtest::prompts().messages().back().text, GetText(1037));
    // Once failed, further writes do nothing until the flag is cleared.
    const long sent = terminal.bytesReceived();
    // Relies on the flag the loop's last case left set.
    uint8_t high = 0, low = 0;
    EXPECT_FALSE(WriteTerminalByte(1, high, low));
    EXPECT_EQ(terminal.bytesReceived(), sent);
}

TEST_F(TerminalCableTest, WrongEchoOfTheCommandFailsAtOnce) {
    terminal.failCommandEcho();
    tmtest::prompts().answerMessage(PromptResult::Ok);
    uint8_t high = 0, low = 5;
    EXPECT_FALSE(WriteTerminalByte(0x42, high, low));
    EXPECT_EQ(terminal.dataBytesReceived(), 0);
    EXPECT_TRUE(CableState().CableWriteFailed);
}

TEST_F(TerminalCableTest, VersionTextSearchStopsWithoutAV) {
    loadWorkingTerminal();
    ReadTerminalVersionPointer();
    EXPECT_EQ(ReadTerminalFirmwareText(0x21), "2.1s");
    EXPECT_EQ(ReadTerminalFirmwareText(0x20), "2.0");
    // No "v" anywhere below the pointer: the walk ends at address 0 with nothing.
    terminal.mainMemory().assign(65536, 'x');
    terminal.store(0x0EFE, {0x00, 0x05});
    ReadTerminalVersionPointer();
    EXPECT_EQ(ReadTerminalFirmwareText(0x21), "");
    const long before = terminal.bytesReceived();
    // From 0x0E80 a walk down to address 0 would pass 3712 addresses; the limit of 170 bytes below
    // shows that the search gives up long before.
    terminal.store(0x0EFE, {0x0E, 0x80});
    ReadTerminalVersionPointer();
    EXPECT_EQ(ReadTerminalFirmwareText(0x21), "");
    EXPECT_LE(terminal.bytesReceived() - before, 10 + 32 * 5);
}

TEST_F(TerminalCableTest, AnalysisReportOfAWorkingTerminal) {
    loadWorkingTerminal('a');
    terminal.statusMemory()[56] = 0xC0 | 62;
    terminal.store(0x0F00, {0x02, 0x12, 0x00, 7});
    tmtest::prompts().answerMessage(PromptResult::Ok);
    const QString report = BuildTerminalAnalysisReport(QStringLiteral("1.2"));
    const QString expected =
        "Tallymaker analysis report\r\n--------------------------\r\n\r\n\r\n"
        "Hardware version communication cable: 1.2\r\n\r\n"
        "Tallymaker functionality check: OK\r\n"
        "Hardware version:               2.0\r\n"
        "Firmware version:               2.1a\r\n"
        "Edition:                        Extended version (type 'a')\r\n"
        "Channel:                        7\r\n"
        "Language code:                  EN\r\n"
        "Auto power-off period:          90 seconds\r\n"
        "Contrast value:                 17\r\n"
        "Current status:                 Board / contract / (lead card) entry\r\n"
        "Section:                        C\r\n"
        "Table:                          12\r\n";
    EXPECT_EQ(report, expected);
    EXPECT_FALSE(LinkPorts::cable().isOpen());
}

TEST_F(TerminalCableTest, AnalysisReportEndsEarly) {
    struct Case {
        const char* what;
        bool present;
        uint8_t flags;
        uint8_t builtFor;
        QString ending;
    };
    // The last two cases share the flags 0x00 and differ only in the byte stored at address 0,
    // which decides between the two endings.
    const Case cases[] = {
        {"no terminal", false, 0x02, 0x20, GetText(610)},
        {"fatal error", true, 0x00, 0x20, GetText(612) + "\r\n" + GetText(613)},
        {"wrong firmware", true, 0x00, 0x10, GetText(614) + "\r\n" + GetText(615)},
    };
    for (const Case& c : cases) {
        // Each report leaves the cable port closed, so it is opened again for the next case.
        if (!m_port.isOpen())
            m_port.open();
        terminal.present = c.present;
        terminal.statusMemory()[57] = c.flags;
        terminal.store(0, {c.builtFor, 0x21});
        tmtest::prompts().answerMessage(PromptResult::Ok);
        const QString report = BuildTerminalAnalysisReport(QStringLiteral("1.0"));
        EXPECT_TRUE(report.endsWith(c.ending)) << c.what << ": " << report.toStdString();
        EXPECT_FALSE(report.endsWith("\r\n")) << c.what;
        EXPECT_FALSE(LinkPorts::cable().isOpen()) << c.what;
    }
}

} // namespace
