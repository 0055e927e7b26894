/*
 * Drives the TM2 firmware dialog against a simulated base station, from choosing a file through
 * uploading it to broadcasting it. Each test builds an unscrambled file in memory, has it written
 * scrambled to disk and hands its path to the dialog as the answer to the open-file prompt. The
 * upload then fills the station's chunk store, and the transmission moves on only when a test
 * calls the timer method itself. Answers to message boxes and faults must be queued before the
 * call that meets them, because the dialog asks while that call is running.
 */
#include "FirmwareFixture.h"
#include "link/LinkFixture.h"
#include "support/TestHarness.h"

#include "admin/FirmwareUpdateTm2Dialog.h"
#include "common/Texts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

using namespace tally;
using firmware::Tm2Entry;

namespace {

class FirmwareUpdateTm2Test : public LinkTest {
protected:
    // Loads a file of the given entries into the dialog.
    void choose(const Bytes& plain) {
        tmtest::prompts().answerOpenFile(firmware::WriteScrambled("update.tm2", plain));
        dialog.cmdChooseFile_Click();
    }
    // A file with one entry can be uploaded at once; with three entries the upload button stays
    // disabled until a version is chosen.
    void uploadOneEntry(const std::vector<int>& blocks) {
        choose(Tm2Entry("TM2", "1.4", {"2.0"}, blocks));
        dialog.cmdUploadFirmware_Click();
    }
    // Counts over everything the station has executed so far, so a test takes the number
    // beforehand and compares the difference.
    int commandsExecuted(uint8_t code) {
        return static_cast<int>(std::count_if(station().executed().begin(),
                                              station().executed().end(),
                                              [code](const Bytes& c) { return c[0] == code; }));
    }
    // Gives null when no child has both this object name and this type, so a renamed control
    // crashes the test that uses it.
    template <typename T> T* child(const char* name) { return dialog.findChild<T*>(name); }

    frmUpdateFirmwareTM2 dialog;
};

TEST_F(FirmwareUpdateTm2Test, UploadsEveryPresentBlockWhateverItsOrder) {
    struct Case {
        std::vector<int> blocks;
    };
    for (const Case& c : {Case{{0, 1, 2, 5}}, Case{{5, 0, 2, 1}}}) {
        // The same dialog and station serve both orders; without this, chunks left by the first
        // upload could satisfy the checks on the second.
        station().firmwareChunks().clear();
        uploadOneEntry(c.blocks);
        ASSERT_TRUE(dialog.Uploaded());
        // Four blocks of 32 chunks each make 128 steps, and the gap between blocks 2 and 5 adds
        // none.
        EXPECT_EQ(child<QProgressBar>("ProgressBar1")->maximum(), 128);
        EXPECT_EQ(station().firmwareChunks().size(), 128u);
        const VersionEntry& entry = dialog.entries().front();
        for (const int block : c.blocks) {
            // Chunks are stored under their block and chunk number, so joining chunks 0 to 31 must
            // give back the block as the dialog parsed it, whatever order it was sent in.
            Bytes held;
            for (int chunk = 0; chunk < 32; ++chunk) {
                const Bytes& part = station().firmwareChunks()[{block, chunk}];
                held.insert(held.end(), part.begin(), part.end());
            }
            EXPECT_EQ(held, entry.blocks[static_cast<size_t>(block)]) << block;
        }
        EXPECT_FALSE(child<QLabel>("lblFirmwareloaded")->isHidden());
        EXPECT_TRUE(child<QPushButton>("cmdTransmitFirmware")->isEnabled());
    }
}

// The first refusal meets the reset that opens the upload, so no chunk is sent. The second lets
// two chunks through and refuses the third, which is why two remain in the store at the end.
TEST_F(FirmwareUpdateTm2Test, ARefusedResetOrChunkFailsTheUpload) {
    // The reset refused, then the third chunk refused.
    station().inject(refusal(9));
    tmtest::prompts().answerMessage(PromptResult::Ok);
    uploadOneEntry({0});
    tmtest::prompts().answerMessage(PromptResult::Ok);
    injectAfterCommand(25, 2, refusal(8));
    dialog.cmdUploadFirmware_Click();

    ASSERT_EQ(tmtest::prompts().messages().size(), 2u);
    // Each pair is a message's position and the code its text must end with.
    for (const auto& [message, code] : {std::pair{0, 9}, std::pair{1, 8}})
        EXPECT_EQ(tmtest::prompts().messages()[message].text,
                  GetText(1119) + "\r" + GetText(1044) + " " + QString::number(code));
    EXPECT_FALSE(dialog.Uploaded());
    EXPECT_FALSE(dialog.Uploading());
    EXPECT_TRUE(child<QPushButton>("cmdUploadFirmware")->isEnabled());
    EXPECT_EQ(station().firmwareChunks().size(), 2u);
}

TEST_F(FirmwareUpdateTm2Test, ThreeEntriesWaitForAVersion) {
    choose(firmware::Join({Tm2Entry("A", "1.0", {"1.0"}, {0}),
                           Tm2Entry("B", "2.0", {"2.0", "2.1"}, {1}),
                           Tm2Entry("C", "3.0", {"3.0"}, {2})}));
    auto* versions = child<QComboBox>("cboSelectVersion");
    // The three versions and the prompting line above them.
    ASSERT_EQ(versions->count(), 4);
    EXPECT_EQ(versions->itemText(0), GetText(742));
    EXPECT_EQ(versions->itemText(2), "B v2.0  (hardware 2.0, 2.1)");
    EXPECT_FALSE(child<QPushButton>("cmdUploadFirmware")->isEnabled());
    dialog.chooseVersion(0);
    EXPECT_FALSE(child<QPushButton>("cmdUploadFirmware")->isEnabled());
    // A real choice brings the list down from four items to three, yet the current item's data is
    // still 3, the number passed in.
    dialog.chooseVersion(3);
    EXPECT_EQ(versions->count(), 3);
    EXPECT_EQ(versions->currentData().toInt(), 3);
    dialog.cmdUploadFirmware_Click();
    EXPECT_TRUE(dialog.Uploaded());
    // Block 2 occurs only in entry C, so finding its first chunk proves that the chosen entry was
    // the one sent.
    EXPECT_EQ(station().firmwareChunks().count({2, 0}), 1u);
}

TEST_F(FirmwareUpdateTm2Test, TwoCyclesShowTheirCountAndComplete) {
    uploadOneEntry({0});
    dialog.findChild<QCheckBox*>("chkContinuousTransmit")->setChecked(false);
    tmtest::prompts().answerMessage(PromptResult::Ok);
    dialog.cmdTransmitFirmware_Click();
    ASSERT_TRUE(dialog.Transmitting());
    EXPECT_EQ(station().broadcast.cyclesLeft, 2);
    auto* cycle = child<QLabel>("lblCycle");
    auto* progress = child<QProgressBar>("ProgressBar2");
    // Each tick below adds 128 and a cycle lasts two ticks, so a cycle is worth 256 and two cycles
    // 512.
    EXPECT_EQ(progress->maximum(), 512);

    QStringList shown;
    for (int tick = 0; tick < 4; ++tick) {
        dialog.timTransmission_Timer();
        shown << cycle->text() + " " + QString::number(progress->value());
    }
    EXPECT_EQ(shown, (QStringList{"1 / 2 0", "1 / 2 128", "2 / 2 256", "2 / 2 384"}));
    // A reply without its two state bytes leaves the broadcast running.
    station().inject(refusal(65));
    dialog.timTransmission_Timer();
    EXPECT_TRUE(dialog.Transmitting());
    // Queued only now, because the box announcing completion opens in the next tick and not in the
    // one before it.
    tmtest::prompts().answerMessage(PromptResult::Ok);
    dialog.timTransmission_Timer();
    EXPECT_FALSE(dialog.Transmitting());
    EXPECT_EQ(tmtest::prompts().messages().back().text, GetText(1122) + "\r\r" + GetText(1123));
    EXPECT_TRUE(child<QPushButton>("cmdTransmitFirmware")->isEnabled());
}

// The continuous box is left as the dialog sets it, which gives 25 cycles instead of two. The same
// button starts and stops the broadcast: its text changes from 29 to 30 while running, and the
// second click asks before the station's remaining cycles drop to 0.
TEST_F(FirmwareUpdateTm2Test, ContinuousTransmitStopsOnRequest) {
    uploadOneEntry({0});
    tmtest::prompts().answerMessage(PromptResult::Ok);
    dialog.cmdTransmitFirmware_Click();
    EXPECT_EQ(station().broadcast.cyclesLeft, 25);
    EXPECT_EQ(child<QPushButton>("cmdTransmitFirmware")->text(), GetText(30));
    dialog.timTransmission_Timer();
    dialog.timTransmission_Timer();
    EXPECT_EQ(child<QProgressBar>("ProgressBar2")->value(), 128);
    tmtest::prompts().answerMessage(PromptResult::Yes);
    dialog.cmdTransmitFirmware_Click();
    EXPECT_FALSE(dialog.Transmitting());
    EXPECT_EQ(station().broadcast.cyclesLeft, 0);
    EXPECT_EQ(child<QPushButton>("cmdTransmitFirmware")->text(), GetText(29));
}

TEST_F(FirmwareUpdateTm2Test, ClosingAfterAnUploadResetsTheStation) {
    uploadOneEntry({0});
    // Taken after the upload, which has already reset the station once, so that only the reset
    // made by closing is counted.
    const int resets = commandsExecuted(3);
    dialog.show();
    EXPECT_TRUE(dialog.close());
    EXPECT_EQ(commandsExecuted(3), resets + 1);
}

TEST_F(FirmwareUpdateTm2Test, ClosingDuringTheUploadAsksAndStopsTheLoop) {
    // Two blocks give 64 chunks, so the loop is still far from its end at the tenth.
    choose(Tm2Entry("TM2", "1.4", {"2.0"}, {0, 1}));
    dialog.show();
    // The close arrives while the loop lets window events run after the fourth chunk; the
    // first time the director says No and the upload goes on.
    int chunks = 0;
    // The station's own handler is kept and called from the replacement, so chunks are answered as
    // usual while they are counted.
    const auto standard = station().command(25);
    station().setCommand(25, [&](sim::BaseStation& s, const Bytes& command) {
        // The left side always runs and does the counting; the right side then compares the number
        // already raised.
        if (++chunks == 4 || chunks == 10)
            QTimer::singleShot(0, &dialog, [this] { dialog.close(); });
        return standard(s, command);
    });
    // The answers are used in order: No for the close at chunk 4, Yes for the one at chunk 10,
    // after which no further chunk may arrive.
    tmtest::prompts().answerMessage(PromptResult::No);
    tmtest::prompts().answerMessage(PromptResult::Yes);
    const int resets = commandsExecuted(3);
    dialog.cmdUploadFirmware_Click();

    EXPECT_EQ(chunks, 10);
    EXPECT_TRUE(dialog.AbortRequested());
    EXPECT_FALSE(dialog.Uploaded());
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(commandsExecuted(3), resets + 2); // before the upload, and at the close
    EXPECT_EQ(tmtest::prompts().messages().back().text, GetText(1118));
}

TEST_F(FirmwareUpdateTm2Test, AnUnreadableFileGoesBackToTheFirstStep) {
    tmtest::prompts().answerMessage(PromptResult::Ok);
    // Block number 64 makes the file unreadable, although the entry is otherwise built like the
    // accepted ones.
    choose(Tm2Entry("A", "1", {"1"}, {64}));
    EXPECT_EQ(tmtest::prompts().messages().back().text, GetText(1028));
    EXPECT_FALSE(child<QComboBox>("cboSelectVersion")->isEnabled());
    EXPECT_EQ(child<QComboBox>("cboSelectVersion")->count(), 0);
}

} // namespace
