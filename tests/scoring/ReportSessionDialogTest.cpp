/*
 * Drives the dialog through its named widgets and compares the outcome with the settings store and
 * the recorded message boxes. Settings are saved before open(), because the boxes take their first
 * state from them, and read back through stored() after closing. EnableLiveRanking packs three
 * ticks into one number: 1 for the live ranking switch, 2 for the number of boards and 4 for the
 * percentages. The analysis is a callback that tests swap.
 */
#include "scoring/ReportSessionDialog.h"
#include "common/Settings.h"
#include "common/Texts.h"
#include "platform/SettingsStore.h"
#include "support/TestHarness.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTabBar>
#include <gtest/gtest.h>
#include <optional>

using namespace tally;
using tmtest::prompts;

namespace {

QString stored(const char* key) {
    // The fallback tells an entry that was never written from one that holds a value.
    return SettingsStore::get(kSettingsApp, "Settings", key, "(none)");
}

class ReportSessionDialog : public ::testing::Test {
protected:
    QCheckBox* box(const char* name) { return dialog->findChild<QCheckBox*>(name); }
    QPushButton* button(const char* name) { return dialog->findChild<QPushButton*>(name); }
    void open() {
        // The lambda looks up `analysis` only when it is called, so a test can replace the
        // callback after open(). An earlier dialog is destroyed by emplace before the next is
        // built.
        dialog.emplace([this](QString& message) { analysis(message); });
    }

    std::function<void(QString&)> analysis = [](QString&) {};
    std::optional<frmReportSession> dialog;
};

TEST_F(ReportSessionDialog, OkStoresTheFlagsAsShownTickedDisabledBoxesCounting) {
    struct Case {
        std::optional<const char*> flags;
        bool ticked[3];
        bool dependentsEnabled;
        const char* saved;
    };
    // The case without flags has to come first: closing its dialog stores "0", and from then on
    // the entry exists. 6 is 2 + 4 without the 1, so both dependent boxes are ticked but disabled.
    const Case cases[] = {{std::nullopt, {false, false, false}, false, "0"},
                          {"7", {true, true, true}, true, "7"},
                          {"6", {false, true, true}, false, "6"}};
    for (const Case& c : cases) {
        SettingsStore::save(kSettingsApp, "Settings", "AnalyseNewHandrecord", "yes");
        if (c.flags)
            SettingsStore::save(kSettingsApp, "Settings", "EnableLiveRanking", *c.flags);
        open();
        const char* names[] = {"chkEnableLiveRanking", "chkShowNumberOfBoards",
                               "chkShowPercentages"};
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(box(names[i])->isChecked(), c.ticked[i]) << c.saved << names[i];
        EXPECT_EQ(box("chkShowPercentages")->isEnabled(), c.dependentsEnabled) << c.saved;
        EXPECT_TRUE(box("chkAnalyse")->isChecked());
        // isVisibleTo asks whether the frame would show if the dialog did, so the dialog need not
        // be on screen.
        EXPECT_TRUE(dialog->findChild<QWidget*>("fraOptions_0")->isVisibleTo(&*dialog));
        EXPECT_FALSE(dialog->findChild<QWidget*>("fraOptions_1")->isVisibleTo(&*dialog));
        box("chkAnalyse")->click();
        button("cmdClose")->click();
        EXPECT_EQ(stored("EnableLiveRanking"), c.saved);
        EXPECT_EQ(stored("AnalyseNewHandrecord"), "no");
    }
    EXPECT_EQ(dialog->windowTitle(), "Report session");
}

TEST_F(ReportSessionDialog, TheSwitchEnablesWithoutTouchingTicksAndCancelStoresNothing) {
    SettingsStore::save(kSettingsApp, "Settings", "EnableLiveRanking", "4");
    open();
    // A disabled box ignores click(), so the switch goes on before the number of boards is ticked.
    // The clicks lead from 4 through 5 and 7 to 6.
    box("chkEnableLiveRanking")->click();
    EXPECT_TRUE(box("chkShowNumberOfBoards")->isEnabled());
    box("chkShowNumberOfBoards")->click();
    box("chkEnableLiveRanking")->click();
    EXPECT_FALSE(box("chkShowNumberOfBoards")->isEnabled());
    EXPECT_TRUE(box("chkShowNumberOfBoards")->isChecked());
    EXPECT_TRUE(box("chkShowPercentages")->isChecked());
    box("chkAnalyse")->click();
    dialog->findChild<QTabBar*>("TabStrip1")->setCurrentIndex(1);
    EXPECT_FALSE(dialog->findChild<QWidget*>("fraOptions_0")->isVisibleTo(&*dialog));
    EXPECT_TRUE(dialog->findChild<QWidget*>("fraOptions_1")->isVisibleTo(&*dialog));

    button("cmdCancel")->click();
    dialog.reset();
    open();
    // This would make 5 if it were saved.
    box("chkEnableLiveRanking")->click();
    dialog->close(); // the title bar
    EXPECT_EQ(stored("EnableLiveRanking"), "4");
    EXPECT_EQ(stored("AnalyseNewHandrecord"), "(none)");
}

TEST_F(ReportSessionDialog, AnalysisShowsItsMessageOrOnlyItsOwnError) {
    open();
    bool enabledWhileRunning = true;
    analysis = [&](QString& message) {
        enabledWhileRunning = button("cmdAnalyseHandrecord")->isEnabled();
        message = GetText(1140).replace("%h", "4").replace("%t", "2 s");
    };
    // Queued first, because click() runs the callback and the message box before it returns.
    prompts().answerMessage(PromptResult::Ok);
    button("cmdAnalyseHandrecord")->click();
    EXPECT_FALSE(enabledWhileRunning);
    EXPECT_TRUE(button("cmdAnalyseHandrecord")->isEnabled());
    ASSERT_EQ(prompts().messages().size(), 1u);
    EXPECT_EQ(prompts().messages()[0].text, "4 hand records analysed in 2 s.");
    EXPECT_EQ(prompts().messages()[0].icon, PromptIcon::Information);

    // Leaves `message` empty, so the dialog adds no box of its own and the total becomes 2, not 3.
    analysis = [](QString&) {
        MsgBox("An error occurred while analysing the hand records.", PromptButtons::Ok,
               PromptIcon::Critical);
    };
    prompts().answerMessage(PromptResult::Ok);
    button("cmdAnalyseHandrecord")->click();
    ASSERT_EQ(prompts().messages().size(), 2u);
    EXPECT_EQ(prompts().messages()[1].icon, PromptIcon::Critical);
    EXPECT_TRUE(button("cmdAnalyseHandrecord")->isEnabled());
}

} // namespace
