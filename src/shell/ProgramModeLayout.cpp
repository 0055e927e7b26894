/*
 * Fits the main window to the program mode, where 0 is the single computer and any other value the
 * network. ApplyProgramModeLayout sets the tab bar, the list's columns and the status bar in turn.
 * The column step takes its choice from the caller, while the status bar step reads the mode
 * itself.
 */
#include "shell/ProgramModeLayout.h"

#include "common/MainWindowStatus.h"
#include "common/Settings.h"
#include "common/TextHelpers.h"
#include "common/TextTable.h"
#include "common/Texts.h"
#include "shell/ListColumns.h"
#include "shell/MainWindow.h"

#include <QLabel>
#include <QTabBar>

namespace tally {

namespace {
constexpr int kClientColumn = 2;
constexpr int kUploadColumn = 3;
constexpr int kModePanel = 4;
} // namespace

void ApplyProgramModeLayout(frmMain& window) {
    const bool network = GetProgramMode() != 0;
    window.controls().tbsTafels->setVisible(network);
    SetTableListModeColumns(window, network);
    ShowProgramModeInStatusBar(window);
}

void SetTableListModeColumns(frmMain& window, bool showClientColumn) {
    QTreeWidget* list = window.controls().lvwTafels;
    // The two columns trade places: one gets its width while the other is set to 0.
    SetColumnWidthTwips(list, kClientColumn, showClientColumn ? 2490 : 0);
    SetColumnWidthTwips(list, kUploadColumn, showClientColumn ? 0 : 750);
    for (const int column : {kClientColumn, kUploadColumn})
        WidenColumnToHeader(list, column);
}

void ShowProgramModeInStatusBar(frmMain& window) {
    QString mode = GetText(GetProgramMode() == 0 ? 1513 : 1514);
    // "&Club (single computer)": the part before " (" (a text without one stays whole).
    const qsizetype bracket = mode.indexOf(QLatin1Char('('));
    // In the example the bracket is at index 6, so the first 5 characters remain, "&Club", without
    // the space. The marker for an untranslated text is never cut.
    if (mode != TextTable::kUntranslated && bracket >= 1)
        mode = mode.left(bracket - 1);
    window.controls()
        .StatusBar1->panel(kModePanel)
        ->setText(GetText(1512) + QStringLiteral(": ") + RemoveAccelerator(mode));
}

} // namespace tally
