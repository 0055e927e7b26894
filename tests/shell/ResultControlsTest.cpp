// The controls under the result views: the filter rows and what applying and resetting hands
// to the views, the sort rows, the suspicious-contract settings, and the split of the result
// pane per result tab.

#include "ShellFixture.h"

#include "common/Settings.h"
#include "common/Texts.h"
#include "platform/Error.h"
#include "platform/SettingsStore.h"
#include "session/SuspiciousContractCheck.h"
#include "shell/FilterSortPanel.h"
#include "shell/MainWindowTexts.h"
#include "shell/PaneSplitter.h"
#include "shell/SuspiciousContractPanel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>

using namespace tally;
using namespace tmtest;

namespace {

// The enumerators are list positions in the filter row's two boxes, which setRow selects by
// number. Their order must stay that of the lists.
enum Field { None, Section, Table, Round, Board };
enum Compare { Equal, NotEqual, AtMost, AtLeast, Between };

// Comparisons with one value leave second empty; Between needs both.
struct Row {
    int field;
    int compare;
    QString first;
    QString second;
};

class ResultControls : public ShellTest {
protected:
    ResultControls() { LocalizeMainForm(window); }

    // The field goes in first because choosing a new one empties both values of the row, so text
    // set earlier would be lost. setText sends no key presses, so these values reach the check
    // without passing the key filter that type() goes through.
    void setRow(int i, const Row& row) {
        c.cboFilter[i]->setCurrentIndex(row.field);
        c.cboCompare[i]->setCurrentIndex(row.compare);
        c.txtValue1[i]->setText(row.first);
        c.txtValue2[i]->setText(row.second);
    }
    // Sends one key press per character, so that each can be changed or dropped on its way to the
    // box, which setText would bypass. The box is enabled first because Qt lets a disabled widget
    // ignore key events.
    static void type(QLineEdit* box, const QString& keys) {
        box->setEnabled(true);
        for (const QChar key : keys) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(key));
            if (!QApplication::sendEvent(box, &press))
                box->insert(QString(key)); // what the box itself does with a typed character
        }
    }
    FilterSortPanel& panel() { return window.filterSort(); }
    // The default "unset" tells a key that was never written from one stored empty.
    static QString stored(const char* key) {
        return SettingsStore::get(kSettingsApp, "Settings", key, "unset");
    }
};

TEST_F(ResultControls, FilterRowsAreCheckedBeforeAnythingIsApplied) {
    // Two rows on Board are refused although 5 and up and 10 and down could both hold. Between
    // needs two values in rising order: A to C passes, A to A and 9 to 3 do not, nor does A to AB
    // although the texts differ. In the last case the first row is valid, yet the second one's
    // refusal must stop both.
    const struct Case {
        std::vector<Row> rows;
        QString refusal; // empty: applied
    } cases[] = {
        {{{Board, AtLeast, "5", ""}, {Board, AtMost, "10", ""}}, GetText(1002)},
        {{{Table, Equal, "", ""}}, GetText(1000) + " " + GetText(2702) + " " + GetText(1001)},
        {{{Table, Between, "5", ""}}, GetText(1000) + " " + GetText(2702) + " " + GetText(1001)},
        {{{Section, Between, "A", "C"}}, ""},
        {{{Section, Between, "A", "A"}}, GetText(1003)},
        {{{Section, Between, "A", "AB"}}, GetText(1003)},
        {{{Table, Between, "5", "5"}}, GetText(1003)},
        {{{Table, Between, "5", "6"}}, ""},
        {{{Round, Equal, "2", ""}, {Board, Between, "9", "3"}}, GetText(1003)},
    };
    for (const Case& test : cases) {
        // Resetting itself hands the views a filter and refills the list, so the records are
        // cleared after it, not before. Otherwise the counts below would include the reset.
        panel().cmdResetFilter_Click();
        views.calls.clear();
        views.filters.clear();
        prompts().clear();
        for (size_t i = 0; i < test.rows.size(); ++i)
            setRow(int(i), test.rows[i]);
        // The message comes up during the click, so its answer has to be waiting beforehand.
        if (!test.refusal.isEmpty())
            prompts().answerMessage(PromptResult::Ok);
        panel().cmdApplyFilter_Click();
        if (test.refusal.isEmpty()) {
            EXPECT_TRUE(prompts().messages().empty());
            EXPECT_EQ(views.calls, QStringList{"fillReceivedDataList"});
            ASSERT_EQ(views.filters.size(), 1u);
            EXPECT_TRUE(views.filters.back().active);
            continue;
        }
        // This has to be an ASSERT: front() on an empty list is undefined.
        ASSERT_EQ(prompts().messages().size(), 1u) << test.refusal.toStdString();
        EXPECT_EQ(prompts().messages().front().text, test.refusal);
        EXPECT_EQ(prompts().messages().front().icon, PromptIcon::Exclamation);
        EXPECT_TRUE(views.calls.isEmpty()) << test.refusal.toStdString();
        EXPECT_TRUE(views.filters.empty()) << test.refusal.toStdString();
    }
}

TEST_F(ResultControls, AppliedFilterFollowsTheRowsAndResetClearsItAll) {
    setRow(0, {Section, Equal, "A", ""});
    setRow(2, {Board, Between, "3", "7"});
    c.chkFilterSuspiciousContractsOnly->setChecked(true);
    panel().cmdApplyFilter_Click();
    ResultsFilterState expected;
    expected.active = true;
    // The field is kept as its list position, the comparison as its position plus one: Equal, 0,
    // becomes 1 and Between, 4, becomes 5. The empty second value arrives as "0".
    expected.conditions[0] = {1, 1, "A", "0"};
    expected.conditions[2] = {4, 5, "3", "7"};
    ASSERT_EQ(views.filters.size(), 1u);
    EXPECT_EQ(views.filters.back(), expected);

    // Taking the Section row away removes its condition, not only its rows in the list.
    c.cboFilter[0]->setCurrentIndex(None);
    EXPECT_TRUE(c.cboCompare[0]->isHidden());
    EXPECT_TRUE(c.txtValue1[0]->text().isEmpty());
    panel().cmdApplyFilter_Click();
    // Conditions keep the index of their row: the Board condition stays at 2 and does not move up
    // when row 0 is emptied.
    expected.conditions[0] = {};
    EXPECT_EQ(views.filters.back(), expected);

    panel().cmdResetFilter_Click();
    EXPECT_EQ(views.filters.back(), ResultsFilterState{});
    EXPECT_FALSE(c.chkFilterSuspiciousContractsOnly->isChecked());
    EXPECT_EQ(c.cboFilter[2]->currentIndex(), 0);
    EXPECT_TRUE(c.txtValue2[2]->isHidden());
    // Two applies and one reset, each with one refill.
    EXPECT_EQ(views.calls.count("fillReceivedDataList"), 3);
}

TEST_F(ResultControls, ValueBoxesTakeCapitalsForSectionsAndDigitsElsewhere) {
    // Between is chosen because the second value box is hidden for other comparisons. The rows
    // start empty, so what the boxes hold afterwards comes from the typed keys alone.
    setRow(0, {Section, Between, "", ""});
    setRow(1, {Table, Between, "", ""});
    type(c.txtValue1[0], "b3c");
    type(c.txtValue2[1], "x7.-2");
    EXPECT_EQ(c.txtValue1[0]->text(), "BC");
    EXPECT_EQ(c.txtValue2[1]->text(), "72");
    EXPECT_EQ(panel().FilterValueKeyPress(0, 8), 8); // backspace passes
    // A new field empties both values of its row.
    c.cboFilter[1]->setCurrentIndex(Round);
    EXPECT_TRUE(c.txtValue2[1]->text().isEmpty());
    EXPECT_TRUE(c.txtValue2[1]->isHidden());
}

TEST_F(ResultControls, SortRowsRefuseTheSameKeyTwice) {
    // The equal keys stand in rows 0 and 3 with unused rows between them, so comparing neighbours
    // would not find them. The direction chosen for row 0 does not make them count as different.
    c.cboSort[0]->setCurrentIndex(5);
    EXPECT_FALSE(c.cboAscDesc[0]->isHidden());
    c.cboAscDesc[0]->setCurrentIndex(1);
    c.cboSort[3]->setCurrentIndex(5);
    prompts().answerMessage(PromptResult::Ok);
    panel().cmdSort_Click();
    ASSERT_EQ(prompts().messages().size(), 1u);
    EXPECT_EQ(prompts().messages().front().text, GetText(1096));
    EXPECT_TRUE(views.calls.isEmpty());

    c.cboSort[3]->setCurrentIndex(6);
    panel().cmdSort_Click();
    EXPECT_EQ(views.calls, QStringList{"fillReceivedDataList"});

    panel().cmdResetSort_Click();
    EXPECT_EQ(c.cboSort[0]->currentIndex(), 0);
    EXPECT_EQ(c.cboAscDesc[0]->currentIndex(), 0);
    EXPECT_TRUE(c.cboAscDesc[0]->isHidden());
}

TEST_F(ResultControls, TheSplitIsRememberedOnTheResultsTabOnly) {
    window.selectResultTab(1);
    // The signal is emitted by hand in place of a drag. The move to 100 on the next tab must not
    // replace the 60 remembered here.
    c.HsplitterRight->setPosition(60);
    emit c.HsplitterRight->positionMoved(60);
    window.selectResultTab(3);
    EXPECT_EQ(c.HsplitterRight->position(), 100);
    EXPECT_EQ(c.HsplitterRight->keepClosed(), 100);
    // isVisibleTo answers as if the window were shown, so the check does not depend on it being on
    // screen.
    for (QWidget* frame : c.fraFilterSort)
        EXPECT_FALSE(frame->isVisibleTo(&window));

    // Chosen while the frames are hidden, the tab must still count when they return. Tabs count
    // from one and the frames from zero, so tab 2 shows frame 1.
    window.selectFilterSortTab(2);
    window.selectResultTab(4);
    EXPECT_EQ(c.HsplitterRight->position(), 60);
    EXPECT_EQ(c.HsplitterRight->keepClosed(), 0);
    EXPECT_TRUE(c.fraFilterSort[1]->isVisibleTo(&window));
    // Moved on the matrix tab, the split returns to the one remembered on the results tab.
    c.HsplitterRight->setPosition(30);
    emit c.HsplitterRight->positionMoved(30);
    window.selectResultTab(5);
    window.selectResultTab(4);
    EXPECT_EQ(c.HsplitterRight->position(), 60);
}

TEST_F(ResultControls, ThresholdsAboveZeroAndTheRulesAreWrittenToTheSettings) {
    SuspiciousContractPanel& suspicious = window.suspiciousContracts();
    const struct Case {
        int box;
        const char* key;
        QString typed;
        QString stored;
    } cases[] = {
        {0, "SuspiciousContractTricksSuit", "12", "12"},
        {1, "SuspiciousContractsTricksNT", "0", "9"},
        {1, "SuspiciousContractsTricksNT", "", "9"},
        {2, "SuspiciousContractsDDTricks", "3", "3"},
    };
    for (const Case& test : cases) {
        // With 9 stored beforehand, a rejected entry shows as an unchanged 9: zero and empty leave
        // it, while 12 and 3 replace it.
        SettingsStore::save(kSettingsApp, "Settings", test.key, "9");
        c.txtSuspiciousContracts[test.box]->setText(test.typed);
        // Setting the text moves no focus, so the handler that stores the value is called
        // directly.
        suspicious.txtSuspiciousContracts_LostFocus(test.box);
        EXPECT_EQ(stored(test.key), test.stored) << test.key << " " << test.typed.toStdString();
    }
    c.txtSuspiciousContracts[0]->clear();
    type(c.txtSuspiciousContracts[0], "1a-,.5");
    EXPECT_EQ(c.txtSuspiciousContracts[0]->text(), "15");

    // A check box signals changes only, so it is ticked first to make sure that unticking it is a
    // change and writes "no".
    c.chkSuspiciousContract[0]->setChecked(true);
    c.chkSuspiciousContract[0]->setChecked(false);
    c.chkSuspiciousContract[1]->setChecked(true);
    c.chkAutoCheckSuspiciousContracts->setChecked(true);
    EXPECT_EQ(stored("SuspiciousContractTricksCheck"), "no");
    EXPECT_EQ(stored("SuspiciousContractsDDCheck"), "yes");
    EXPECT_EQ(stored("SuspiciousContractsAutocheck"), "yes");
    EXPECT_TRUE(views.calls.isEmpty()); // switching the rules runs no check

    suspicious.cmdRunCheckSuspiciousContracts_Click();
    EXPECT_EQ(views.calls, (QStringList{"checkSuspiciousContracts 0", "refreshResultDisplays"}));
}

TEST_F(ResultControls, FailedCheckNowShowsItsError) {
    struct FailingCheck final : SuspiciousContractCheck {
        int runs = 0;
        void check(int16_t board) override {
            ++runs;
            EXPECT_EQ(board, 0);
            throw TmError(13, "Type mismatch (result 7)");
        }
    } failing;
    // Declared after the check it installs, so it is destroyed first and the check outlives its
    // installation.
    const SuspiciousContractCheck::ScopedInstall installed(failing);
    prompts().answerMessage(PromptResult::Ok);

    {
        // The views' own check.
        const ScopedService ownCheck(window.services().views, SessionViews::fallback());
        // For this block the fallback views replace the recording ones, which would merely note
        // the call. The click then reaches the installed check, whose exception must end as a
        // message and not leave the handler.
        window.suspiciousContracts().cmdRunCheckSuspiciousContracts_Click();
    }

    EXPECT_EQ(failing.runs, 1);
    ASSERT_EQ(prompts().messages().size(), 1u);
    EXPECT_TRUE(prompts().messages()[0].text.contains("result 7"));
}

} // namespace
