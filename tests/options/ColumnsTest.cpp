/*
 * Tests that the columns dialog hides and shows result columns without losing their widths.
 * ResultList stands in for the main window's list: the dialog reaches it through the installed
 * ResultColumnLayout, and both sides share the visibility and width settings. Widths have to be
 * saved before a new visibility is stored, and applied after it.
 */
#include "options/Columns.h"
#include "common/Settings.h"
#include "platform/SettingsStore.h"
#include "support/TestHarness.h"

#include <QCheckBox>
#include <array>
#include <gtest/gtest.h>

using namespace tally;

namespace {

// The widths of a received-results list, saved and applied from the settings as the main
// window does it.
class ResultList final : public ResultColumnLayout {
public:
    void saveWidths() override {
        for (int16_t n = 0; n < frmColumns::kColumns; ++n) {
            // A hidden column has width 0 here; saving it would overwrite the width needed when
            // the column is shown again.
            if (GetResultColumnVisible(n) == 1)
                SettingsStore::save(kSettingsApp, "Columns", QString("ResultColumnWidth_%1").arg(n),
                                    QString::number(widths[n]));
        }
    }
    void applyWidths() override {
        for (int16_t n = 0; n < frmColumns::kColumns; ++n)
            widths[n] = GetResultColumnVisible(n) == 1 ? GetResultColumnWidth(n) : 0;
    }
    std::array<int, frmColumns::kColumns> widths{};
};

class Columns : public testing::Test {
protected:
    // Starts from the widths in the settings, as the dialog expects of a list already on screen.
    Columns() { results.applyWidths(); }
    ResultList results;
    const ResultColumnLayout::ScopedInstall installed{results};
};

TEST_F(Columns, FirstUseShowsAllButTheFourProcessedColumns) {
    frmColumns dialog;
    dialog.Form_Load();
    for (int n = 0; n < frmColumns::kColumns; ++n)
        EXPECT_EQ(dialog.chkScores(n)->isChecked(), n <= 16) << n;
    EXPECT_EQ(dialog.chkScores(12)->text(), "Re&marks");
}

// Closing the first dialog saves 123 while column 12 is still visible, then hides it and applies
// 0. Closing the second skips the hidden column's 0, makes it visible and reads 123 back.
TEST_F(Columns, AHiddenColumnGetsItsWidthBackWhenShownAgain) {
    constexpr int kRemarks = 12;
    results.widths[kRemarks] = 123;
    {
        frmColumns dialog;
        dialog.Form_Load();
        dialog.chkScores(kRemarks)->setChecked(false);
        dialog.cmdClose_Click();
    }
    EXPECT_EQ(results.widths[kRemarks], 0);
    EXPECT_EQ(GetResultColumnVisible(kRemarks), 0);
    {
        // The close box stores the choice as Close does.
        frmColumns dialog;
        dialog.Form_Load();
        EXPECT_FALSE(dialog.chkScores(kRemarks)->isChecked());
        dialog.chkScores(kRemarks)->setChecked(true);
        dialog.close();
    }
    EXPECT_EQ(GetResultColumnVisible(kRemarks), 1);
    EXPECT_EQ(results.widths[kRemarks], 123);
}

} // namespace
