// The popups of the tables list and the results list, and their shortcuts.

#include "ShellFakes.h"
#include "ShellFixture.h"

#include "common/ProgramState.h"
#include "common/Settings.h"
#include "common/Texts.h"
#include "platform/SettingsStore.h"
#include "shell/ListPopups.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTabBar>
#include <QTreeWidget>

using namespace tally;
using namespace tmtest;

namespace {

// Checks the popups of both lists on a real window, with three rows in each list. Tests open a
// popup at a row or trigger its items directly, then look at what is enabled, asked, selected or
// handed to a recorded service. Program mode, selected tab and connection flag are shared state
// that the popup depends on, so a test sets them before opening it. Answers to message boxes must
// likewise be queued before the item that asks is triggered.
class ListPopupsTest : public ShellTest {
protected:
    ListPopupsTest() {
        for (QTreeWidget* list : {c.lvwTafels, c.lvwReceivedData}) {
            for (const char* id : {"17", "23", "31"})
                list->addTopLevelItem(new QTreeWidgetItem({id}));
        }
        window.show();
    }
    // A test may end with a popup still open, as the first one does with the results popup, so
    // both are closed here while the window still exists.
    ~ListPopupsTest() override {
        popups().mnuPopup()->close();
        popups().mnuScorePopup()->close();
    }
    ListPopups& popups() { return window.popups(); }
    // The point is in viewport coordinates, as visualItemRect gives them, and needs at least one
    // row in the list.
    QPoint firstRow(QTreeWidget* list) const {
        return list->visualItemRect(list->topLevelItem(0)).center();
    }
    // The enabled items of the tables popup, by number.
    std::vector<int> enabledTablesItems() const {
        std::vector<int> items;
        // Ascending order matters, since the result is compared as a whole vector with the
        // expected one.
        for (const int item : {1, 2, 4, 5, 7}) {
            if (window.popups().tablesItem(item)->isEnabled())
                items.push_back(item);
        }
        return items;
    }
    // Delivers the event straight to the widget before returning, whichever widget has the focus;
    // a test of focus must therefore send its own focus event.
    static void sendKey(QWidget* to, QEvent::Type type, Qt::KeyboardModifiers modifiers) {
        QKeyEvent key(type, Qt::Key_A, modifiers, "a");
        QApplication::sendEvent(to, &key);
    }
};

// Item 7 is enabled in each case, while 4 and 5 need a connection and, in mode 1, tab 2 as well:
// mode 1, tab 1, connected gives only 1 and 7.
TEST_F(ListPopupsTest, TablesPopupItemsFollowModeTabAndConnection) {
    const struct Case {
        const char* mode;
        int tab;
        bool connected;
        std::vector<int> enabled;
    } cases[] = {
        {"0", 1, true, {4, 5, 7}}, {"0", 2, false, {7}},         {"1", 1, true, {1, 7}},
        {"1", 1, false, {1, 7}},   {"1", 2, true, {2, 4, 5, 7}}, {"1", 2, false, {2, 7}},
    };
    for (const Case& test : cases) {
        SettingsStore::save(kSettingsApp, "Settings", "Programmode", test.mode);
        {
            // Keeps the tab change from running connected slots, so only the state read on opening
            // the popup counts.
            const QSignalBlocker quiet(c.tbsTafels);
            // Cases count tabs from 1, the tab bar from 0: tab 2 is index 1.
            c.tbsTafels->setCurrentIndex(test.tab - 1);
        }
        ProgramStatus.ServerConnected = test.connected;
        ASSERT_TRUE(popups().showTablesPopup(firstRow(c.lvwTafels)));
        EXPECT_EQ(enabledTablesItems(), test.enabled)
            << "mode " << test.mode << ", tab " << test.tab << ", connected " << test.connected;
        popups().mnuPopup()->close();
    }
    // Below the last row no popup opens.
    const QPoint below(5, c.lvwTafels->viewport()->height() - 2);
    EXPECT_FALSE(popups().showTablesPopup(below));
    EXPECT_FALSE(popups().showScorePopup(below));
    EXPECT_TRUE(popups().showScorePopup(firstRow(c.lvwReceivedData)));
}

TEST_F(ListPopupsTest, NoToEitherDeleteQuestionDeletesNothing) {
    for (const bool erase : {false, true}) {
        prompts().clear();
        prompts().answerMessage(PromptResult::No);
        popups().scoreItem(erase ? 3 : 2)->trigger();
        ASSERT_EQ(prompts().messages().size(), 1u); // no report of an erasure follows
        const MessageRequest& question = prompts().messages().front();
        EXPECT_EQ(question.text, GetText(erase ? 1145 : 1007) + "\r\r" + GetText(1008));
        EXPECT_EQ(question.buttons, PromptButtons::YesNo);
        EXPECT_EQ(question.icon, PromptIcon::Question);
        EXPECT_EQ(question.defaultButton, 2);
    }
    EXPECT_EQ(c.lvwReceivedData->topLevelItemCount(), 3);
}

TEST_F(ListPopupsTest, EditAndDoubleClickOpenTheCorrectionOnTheSelectedResult) {
    RecordedCorrection correction;
    const ScopedService correctionSet(window.services().scoreCorrection, correction);
    c.lvwReceivedData->setCurrentItem(c.lvwReceivedData->topLevelItem(1));
    popups().scoreItem(1)->trigger();
    // Emitted by hand, so no mouse position or timing is involved.
    emit c.lvwReceivedData->itemDoubleClicked(c.lvwReceivedData->topLevelItem(1), 0);
    // The row at index 1 holds id 23, recorded once for the menu item and once for the double
    // click.
    EXPECT_EQ(correction.ids, (std::vector<int32_t>{23, 23}));
    c.lvwReceivedData->clear();
    popups().openScoreCorrection();
    // With no row left to correct, the count stays at 2.
    EXPECT_EQ(correction.ids.size(), 2u);
}

TEST_F(ListPopupsTest, CtrlAInTheResultsSelectsAllOnlyWithTheFocusAndCtrlAlone) {
    QTreeWidget* results = c.lvwReceivedData;
    // Same key as the last release below, but before the focus event, so nothing may be selected.
    sendKey(results, QEvent::KeyRelease, Qt::ControlModifier);
    EXPECT_TRUE(results->selectedItems().isEmpty());
    QFocusEvent focusIn(QEvent::FocusIn);
    QApplication::sendEvent(results, &focusIn);
    sendKey(results, QEvent::KeyRelease, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(results->selectedItems().isEmpty());
    sendKey(results, QEvent::KeyRelease, Qt::ControlModifier);
    EXPECT_EQ(results->selectedItems().size(), 3);

    // The tables list is tested on the key press, the results list on the release.
    sendKey(c.lvwTafels, QEvent::KeyPress, Qt::ControlModifier);
    EXPECT_EQ(c.lvwTafels->selectedItems().size(), 3);
}

} // namespace
