/*
 * Runs the firmware dialog against an in-process terminal and checks what lands in the terminal's
 * memory, how many data bytes it took and what the user was told. The chosen file holds one image
 * per hardware version, and StartUpdating writes the one that fits the terminal. Terminal state
 * and prompt answers have to be set before StartUpdating, which uses them as it runs.
 */
#include "FirmwareFixture.h"
#include "TerminalFixture.h"
#include "support/TestHarness.h"

#include "admin/TerminalFirmwareDialog.h"
#include "common/Texts.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimer>

using namespace tally;

namespace {

// Images of 4096 bytes: byte k (from 0) is hardware, firmware, then a pattern, with 99 where
// the contrast lies.
Bytes image(uint8_t hardware, uint8_t firmwareVersion) {
    Bytes bytes(4096);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + hardware);
    bytes[0] = hardware;
    bytes[1] = firmwareVersion;
    bytes[24] = 99;
    return bytes;
}

// The answer to the file prompt is queued before the click that asks for it, so a test starts with
// the images for hardware 0x10 and 0x20 loaded.
class TerminalFirmwareTest : public TerminalTest {
protected:
    TerminalFirmwareTest() {
        terminal.store(24, {42});
        tmtest::prompts().answerOpenFile(firmware::WriteScrambled(
            "old.tpf", firmware::Join({firmware::TpfRecord(image(0x10, 0x13)),
                                       firmware::TpfRecord(image(0x20, 0x24))})));
        dialog.cmdChooseFile_Click();
    }
    QString status() const { return dialog.findChild<QLabel*>("lblStatus")->text(); }

    frmUpdateTmaker dialog;
};

TEST_F(TerminalFirmwareTest, WritesTheFittingImageKeepingTheContrast) {
    ASSERT_TRUE(dialog.FileLoaded());
    // 0x13 of the first record reads as 1.3, although the image written below is the second.
    EXPECT_EQ(dialog.findChild<QLabel*>("lblVersie")->text(), "1.3");
    EXPECT_EQ(status(), GetText(1420));
    terminal.hardwareVersion = 0x20;
    dialog.StartUpdating();

    Bytes expected = image(0x20, 0x24);
    expected[24] = 42;
    EXPECT_EQ(Bytes(terminal.mainMemory().begin(), terminal.mainMemory().begin() + 4096), expected);
    // 4095 is the 4096-byte image less the contrast byte; with 3 further data bytes it makes the
    // 4098 counted in later tests.
    EXPECT_EQ(terminal.dataBytesReceived(), 4095 + 3);
    EXPECT_EQ(dialog.findChild<QProgressBar*>("ProgressBar1")->maximum(), 4096);
    EXPECT_TRUE(status().endsWith(GetText(1421)));
}

TEST_F(TerminalFirmwareTest, SilenceMidImageInterruptsAndTheNextConnectionStartsAgain) {
    terminal.silenceFrom(3000);
    tmtest::prompts().answerMessage(PromptResult::Ok); // 1037
    tmtest::prompts().answerMessage(PromptResult::Ok); // 1029 and 1030
    dialog.StartUpdating();
    const auto& messages = tmtest::prompts().messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, GetText(1037));
    EXPECT_EQ(messages[1].text, GetText(1029) + "\r" + GetText(1030));
    // The hardware byte is still 0 although the silence came mid-image; it becomes 0x20 with the
    // complete run below.
    EXPECT_EQ(terminal.mainMemory()[0], 0);
    EXPECT_FALSE(CableState().CableWriteFailed);
    EXPECT_EQ(status(), GetText(1420));

    terminal.speakAgain();
    // The terminal's count runs on over both attempts, so the difference shows that the second
    // sends the whole image again.
    const long before = terminal.dataBytesReceived();
    dialog.StartUpdating();
    EXPECT_EQ(terminal.dataBytesReceived() - before, 4098);
    EXPECT_EQ(terminal.mainMemory()[0], 0x20);
}

TEST_F(TerminalFirmwareTest, NoImageForTheHardwareWritesNothing) {
    terminal.hardwareVersion = 0x30;
    tmtest::prompts().answerMessage(PromptResult::Ok);
    dialog.StartUpdating();
    EXPECT_EQ(tmtest::prompts().messages().back().text, GetText(1031) + "\r" + GetText(1032));
    EXPECT_EQ(terminal.dataBytesReceived(), 0);
}

TEST_F(TerminalFirmwareTest, NoTerminalOrNoFileOnlyClearsTheStatus) {
    terminal.present = false;
    dialog.StartUpdating();
    EXPECT_EQ(terminal.bytesReceived(), 0);
    EXPECT_EQ(status(), GetText(1420));
}

TEST_F(TerminalFirmwareTest, ALineChangeDuringTheWriteIsIgnored) {
    // The second connection event arrives while the first write lets window events run.
    int events = 0;
    // A zero timer fires only when events are processed, so this StartUpdating is nested in the
    // one below.
    QTimer::singleShot(0, &dialog, [&] {
        ++events;
        dialog.StartUpdating();
    });
    dialog.StartUpdating();
    EXPECT_EQ(events, 1);
    EXPECT_EQ(terminal.dataBytesReceived(), 4098);
}

} // namespace
