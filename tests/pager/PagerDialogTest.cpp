/*
 * Drives the pager dialog without showing it: a test sets the dialog's public fields, calls
 * Form_Load, works the child widgets by object name, and reads the outcome back from the same
 * fields. RequiredAction carries the request in and the result out, going from EditPager to Edited
 * or from AddPager to Added once OK is accepted. The sections travel as one string, either a
 * comma-separated list of letters or the words "All sections" or "Not active".
 */
#include "pager/frmPagers.h"
#include "support/TestHarness.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

using namespace tally;

namespace {

class PagerDialog : public testing::Test {
protected:
    // The fields must be set before Form_Load, which fills the widgets from them.
    void open(int action, const QString& number = {}, const QString& sections = {}) {
        dialog.RequiredAction = action;
        dialog.pagerNumber = number;
        dialog.pagerSections = sections;
        dialog.Form_Load();
    }
    // The name must match the widget's object name and T its class; a miss is reported with the
    // name, and null is returned.
    template <typename T> T* control(const char* name) {
        T* found = dialog.findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    std::vector<int> selectedRows() {
        std::vector<int> rows;
        auto* list = control<QListWidget>("lstSections");
        for (int row = 0; row < list->count(); ++row)
            if (list->item(row)->isSelected())
                rows.push_back(row);
        return rows;
    }

    frmPagers dialog;
};

} // namespace

TEST_F(PagerDialog, EditingSelectsTheSectionsOfTheEntry) {
    // "b1" and "AB" are no section letters (a file edited by hand): ignored.
    open(frmPagers::EditPager, "0004711", "B,AA,b1,AB,CCC");
    // Rows run A to Z, then AA to ZZ, then AAA onwards: B is 1, AA is 26, and CCC is 52 + 2 = 54.
    EXPECT_EQ(selectedRows(), (std::vector<int>{1, 26, 54}));
    EXPECT_TRUE(control<QRadioButton>("optSections_1")->isChecked());
    EXPECT_TRUE(control<QListWidget>("lstSections")->isEnabled());
    control<QPushButton>("cmdOK")->click();
    EXPECT_EQ(dialog.RequiredAction, frmPagers::Edited);
    EXPECT_EQ(dialog.pagerSections, "B,AA,CCC");
}

TEST_F(PagerDialog, TheNumberMustLieFrom8To2097151) {
    const struct {
        const char *typed, *kept;
        bool accepted;
    } cases[] = {
        {"7", "7", false},      {"2097152", "2097152", false}, {"", "", false},
        {"8", "0000008", true}, {"2097151", "2097151", true},
    };
    for (const auto& c : cases) {
        // Each case needs its own dialog, since an accepted number changes RequiredAction, which
        // refused cases expect to remain AddPager.
        frmPagers fresh;
        fresh.RequiredAction = frmPagers::AddPager;
        fresh.Form_Load();
        if (!c.accepted)
            tmtest::prompts().answerMessage(PromptResult::Ok);
        fresh.findChild<QLineEdit*>("txtPagerNumber")->setText(c.typed);
        fresh.cmdOK_Click();
        EXPECT_EQ(fresh.RequiredAction, c.accepted ? frmPagers::Added : frmPagers::AddPager)
            << c.typed;
        // An accepted number is padded to seven digits, so "8" becomes "0000008"; a refused one
        // stays as typed.
        EXPECT_EQ(fresh.findChild<QLineEdit*>("txtPagerNumber")->text(), c.kept);
        if (c.accepted) {
            EXPECT_EQ(fresh.pagerNumber, c.kept);
            EXPECT_EQ(fresh.pagerSections, "All sections");
        } else {
            EXPECT_EQ(tmtest::prompts().messages().back().text,
                      "Please enter a pager ID in the range from 8 to 2097151.");
        }
    }
}

TEST_F(PagerDialog, SelectedSectionsWithNoneSelectedIsNotActive) {
    open(frmPagers::EditPager, "0000042", "A");
    control<QPushButton>("cmdClearAllSelections")->click();
    control<QPushButton>("cmdOK")->click();
    EXPECT_EQ(dialog.pagerSections, "Not active");
}

TEST_F(PagerDialog, UntickingAndTickingActiveGivesAllSections) {
    for (const char* sections : {"A,B", "Not active", "All sections"}) {
        open(frmPagers::EditPager, "0000042", sections);
        auto* active = control<QCheckBox>("chkPagerActive");
        // "Not active" loads unticked, so only the other two need this click to reach the same
        // state.
        if (active->isChecked())
            active->click();
        EXPECT_FALSE(control<QRadioButton>("optSections_0")->isChecked()) << sections;
        active->click();
        EXPECT_TRUE(control<QRadioButton>("optSections_0")->isChecked()) << sections;
        EXPECT_FALSE(control<QListWidget>("lstSections")->isEnabled());
        EXPECT_FALSE(control<QPushButton>("cmdClearAllSelections")->isEnabled());
    }
}

TEST_F(PagerDialog, NotActiveLeavesBothChoicesAvailable) {
    open(frmPagers::EditPager, "0000042", "Not active");
    EXPECT_FALSE(control<QCheckBox>("chkPagerActive")->isChecked());
    auto* selected = control<QRadioButton>("optSections_1");
    // Stops here if disabled, because Qt ignores click() on a disabled button.
    ASSERT_TRUE(selected->isEnabled());
    selected->click();
    EXPECT_TRUE(control<QCheckBox>("chkPagerActive")->isChecked());
    EXPECT_TRUE(control<QListWidget>("lstSections")->isEnabled());
}

TEST_F(PagerDialog, CancelInAddModeChangesNothing) {
    open(frmPagers::AddPager);
    control<QLineEdit>("txtPagerNumber")->setText("42");
    control<QPushButton>("cmdCancel")->click();
    EXPECT_EQ(dialog.RequiredAction, frmPagers::AddPager);
    // The typed "42" stays in the widget; cancelling does not copy it to the field.
    EXPECT_EQ(dialog.pagerNumber, "");
}
