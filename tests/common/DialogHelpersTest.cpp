/*
 * Drives the dialog, printing, status bar and grid helpers on real Qt widgets and checks what they
 * leave in those widgets. Prompts and file dialogs are answered through tmtest::prompts(), where
 * the answer is queued before the helper runs and the request is read back afterwards. Helpers
 * that reach for the main window find a MainWindowStandIn, built first in those tests, and printed
 * output lands in a FakePrinter for as long as its ScopedInstall lives. The default locale and the
 * program language are shared by the whole process, so a test that changes one puts it back before
 * its next check.
 */
#include "common/DialogHelpers.h"
#include "common/MainWindowStatus.h"
#include "common/MonitorGrids.h"
#include "common/ProgramState.h"
#include "common/ResultReportWindow.h"
#include "common/Texts.h"
#include "common/WaitWindow.h"
#include "platform/Error.h"
#include "platform/SettingsStore.h"
#include "platform/TextPrinter.h"
#include "support/MainWindowStandIn.h"
#include "support/TestHarness.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabBar>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace tally;

namespace {

// Records what is printed, or fails like a missing printer.
class FakePrinter final : public TextPrinter {
public:
    // Only the family is recorded, so size and style passed to the print helper go unchecked here.
    void setFont(const QFont& font) override { calls << "font " + font.family(); }
    void printText(const QString& text) override {
        // Thrown before the text is recorded, so a failed print leaves no "text" entry in calls.
        if (failing)
            throw TmError(ErrorNumber::PrinterError, "Printer error");
        calls << "text " + text;
    }
    void newPage() override { calls << "page"; }
    void endDocument() override { calls << "end"; }
    QStringList calls;
    // Looked at by printText alone; a test can switch it on between two prints with the same
    // installed printer.
    bool failing = false;
};

} // namespace

TEST(DialogHelpers, NumericKeyFilter) {
    // A result of 0 means the key is swallowed. Code 8 is backspace, which has to pass or the user
    // could not correct a typed number.
    const struct {
        int key;
        bool negatives, whole;
        int result;
    } cases[] = {
        {'7', false, true, '7'},  {8, false, true, 8},      {'-', false, false, 0},
        {'-', true, true, '-'},   {'.', false, true, 0},    {',', false, true, 0},
        {'.', false, false, '.'}, {',', false, false, '.'}, // en_US: "." is the separator
        {'a', true, false, 0},    {' ', true, false, 0},
    };
    for (const auto& c : cases) {
        // The filter rewrites its argument, so it gets a copy and the table keeps the original key
        // for the failure text.
        int key = c.key;
        FilterNumericKey(key, c.negatives, c.whole);
        EXPECT_EQ(key, c.result) << char(c.key) << c.negatives << c.whole;
    }
    // Dutch writes decimals with a comma, so the typed "." must come out as ",". The English
    // locale returns straight after the call because the typing check below counts on "." as
    // separator.
    QLocale::setDefault(QLocale(QLocale::Dutch, QLocale::Netherlands));
    int key = '.';
    FilterNumericKey(key, false, false);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(key, ',');

    QLineEdit box;
    InstallNumericKeyFilter(&box, false, false);
    for (const QChar typed : QString("1x2,5-")) {
        // The key code is 0, so only the event's text says what was typed. Of "1x2,5-" the "x" and
        // the "-" are dropped and the comma becomes the locale's ".", which leaves "12.5".
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(typed));
        QApplication::sendEvent(&box, &press);
    }
    EXPECT_EQ(box.text(), "12.5");
}

TEST(DialogHelpers, TextBoxesListsAndOptions) {
    QLineEdit box("abc");
    SelectAllText(&box);
    EXPECT_EQ(box.selectedText(), "abc");
    // The flag decides whether the text survives: true keeps "abc", false empties the box.
    DisableTextBox(&box, true);
    EXPECT_FALSE(box.isEnabled());
    EXPECT_EQ(box.text(), "abc");
    DisableTextBox(&box, false);
    EXPECT_EQ(box.text(), "");
    EXPECT_EQ(box.palette().color(QPalette::Base), QApplication::palette().color(QPalette::Button));
    EnableTextBox(&box);
    EXPECT_TRUE(box.isEnabled());
    EXPECT_EQ(box.palette().color(QPalette::Base), QApplication::palette().color(QPalette::Base));

    QComboBox combo;
    // Passed by reference as a running counter: 1, 3, 5, 7 and 9 get item data 10 to 14, and 15 is
    // left for the next fill to go on from.
    int data = 10;
    FillNumberCombo(1, 9, 2, &combo, data);
    ASSERT_EQ(combo.count(), 5);
    EXPECT_EQ(combo.itemText(4), "9");
    EXPECT_EQ(combo.itemData(0).toInt(), 10);
    EXPECT_EQ(combo.itemData(4).toInt(), 14);
    EXPECT_EQ(data, 15);
    // A second fill replaces the old entries: 5, 3 and 1 make three items, where appending would
    // give eight. The range runs downwards because the step is negative.
    FillNumberCombo(5, 1, -2, &combo, data);
    EXPECT_EQ(combo.count(), 3);
    EXPECT_EQ(combo.itemText(2), "1");
    // A step of zero would never reach the end value, so it is refused with an exception.
    EXPECT_THROW(FillNumberCombo(1, 5, 0, &combo, data), TmError);

    // Both heights fit 14 pixels a row plus 14: 8 rows would be 126, 20 rows are 294. With 8 rows
    // that minimum height must not be set.
    SetComboDropDownHeight(8, &combo, nullptr);
    EXPECT_NE(combo.view()->minimumHeight(), 126);
    SetComboDropDownHeight(20, &combo, nullptr);
    EXPECT_EQ(combo.view()->minimumHeight(), 294);
    EXPECT_EQ(combo.maxVisibleItems(), 20);

    QRadioButton a, b, c;
    // No button checked also gives 0, the index of the first button, so a caller cannot tell these
    // two cases apart.
    EXPECT_EQ(GetSelectedOptionIndex({&a, &b, &c}), 0);
    c.setChecked(true);
    EXPECT_EQ(GetSelectedOptionIndex({&a, &b, &c}), 2);

    QTabBar tabs;
    tabs.addTab("a");
    tabs.addTab("b");
    // The parent is declared before the frames, so they are destroyed first and it never deletes a
    // stack object. It is never shown either, which is why the checks use isHidden: isVisible
    // would be false for both frames.
    QWidget parent, frame0(&parent), frame1(&parent);
    tabs.setCurrentIndex(1);
    ShowTabFrame(&tabs, {&frame0, &frame1});
    EXPECT_TRUE(frame0.isHidden());
    EXPECT_FALSE(frame1.isHidden());

    QTreeWidgetItem row(QStringList{"1", "2", "3"});
    SetListItemStyle(&row, QColor(255, 0, 0), true);
    for (int column = 0; column < 3; ++column) {
        EXPECT_TRUE(row.font(column).bold());
        EXPECT_EQ(row.foreground(column).color(), QColor(255, 0, 0));
    }
}

TEST(DialogHelpers, NamedControlsAndSelectionOnFocus) {
    QWidget form;
    // Named hands back the pointer it was given, so creating and naming fit in one expression; the
    // form owns the box.
    auto* box = Named(new QLineEdit("12", &form), QStringLiteral("txtTimeout"));
    EXPECT_EQ(form.findChild<QLineEdit*>("txtTimeout"), box);
    SelectAllOnFocus(box);
    EXPECT_EQ(box->selectedText(), "");
    // Sent straight to the box, so the form need not be shown or active for the selection to
    // happen.
    QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(box, &focusIn);
    EXPECT_EQ(box->selectedText(), "12"); // typing now replaces the whole text
}

TEST(DialogHelpers, FileDialogGivesEmptyTextOnCancelOrBareName) {
    tmtest::prompts().answerOpenFile("/data/club.tsd");
    EXPECT_EQ(ShowFileDialog("Session|*.tsd", "/data", "", 4, "Open session", true),
              "/data/club.tsd");
    EXPECT_EQ(tmtest::prompts().fileRequests().back().caption, "Open session");
    EXPECT_EQ(tmtest::prompts().fileRequests().back().filter, "Session|*.tsd");
    tmtest::prompts().answerSaveFile("");
    EXPECT_EQ(ShowFileDialog("", "", "", 4, "Save", false), "");
    // A name without a folder counts as no choice, just like the empty answer before it, and
    // neither brings up a message box.
    tmtest::prompts().answerSaveFile("club.tsd");
    EXPECT_EQ(ShowFileDialog("", "", "", 4, "Save", false), "");
    EXPECT_TRUE(tmtest::prompts().messages().empty());
}

TEST(DialogHelpers, PrintingGoesToPrinterAndFailuresToOneBox) {
    FakePrinter printer;
    const TextPrinter::ScopedInstall installed(printer);
    PrintTextToPrinter("line 1\nline 2", "Courier New", 10, false, false, true, true);
    EXPECT_EQ(printer.calls,
              QStringList({"font Courier New", "text line 1\nline 2", "page", "end"}));

    // The exception from the printer must not leave PrintTextToPrinter; it ends in one critical
    // box carrying the error's number and description.
    printer.failing = true;
    tmtest::prompts().answerMessage(PromptResult::Ok);
    PrintTextToPrinter("x", "Arial", 10, true, false, true, false);
    ASSERT_EQ(tmtest::prompts().messages().size(), 1u);
    EXPECT_EQ(tmtest::prompts().messages()[0].text,
              "Print error.\rError: 482\rDescription: Printer error");
    EXPECT_EQ(tmtest::prompts().messages()[0].icon, PromptIcon::Critical);
}

TEST(DialogHelpers, WaitWindowDisablesMainWindowUntilHidden) {
    tmtest::MainWindowStandIn main;
    EXPECT_TRUE(IsFormLoaded("frmMain"));
    // Form names are compared with case.
    EXPECT_FALSE(IsFormLoaded("frmmain"));
    ShowPreparing("Retrieving hand records...");
    EXPECT_FALSE(main.isEnabled());
    EXPECT_EQ(main.cursor().shape(), Qt::WaitCursor);
    ASSERT_TRUE(IsFormLoaded("frmPreparing"));
    // The test holds no pointer to the wait window, so it looks through the top-level widgets for
    // the one with the label.
    bool shown = false;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* label = window->findChild<QLabel*>("lblText"))
            shown = label->text() == "Retrieving hand records..." && window->isVisible();
    EXPECT_TRUE(shown);
    HidePreparing();
    EXPECT_TRUE(main.isEnabled());
    EXPECT_FALSE(IsFormLoaded("frmPreparing"));
}

// The lock wait's text gives the panel back as it found it, unless a notice came meanwhile.
TEST(DialogHelpers, ALockWaitGivesThePanelBackUnlessANoticeCameMeanwhile) {
    tmtest::MainWindowStandIn main;
    // One object serves both rounds, so the second also shows that the first left nothing behind
    // that would spoil a later wait.
    LockWaitInStatusLine waits;
    for (const bool noticeMeanwhile : {false, true}) {
        SCOPED_TRACE(noticeMeanwhile);
        SetStatusPanelText(3, "before");
        waits.shown();
        EXPECT_EQ(main.bar()->panel(3)->text(), GetText(1712));
        if (noticeMeanwhile)
            SetStatusPanelText(3, "the pager is turned away");
        waits.hidden();
        EXPECT_EQ(main.bar()->panel(3)->text(),
                  noticeMeanwhile ? "the pager is turned away" : "before");
    }
}

TEST(DialogHelpers, StatusBarPanelsAndProgressBar) {
    tmtest::MainWindowStandIn main;
    main.bar()->setGeometry(0, 300, 600, 24);
    SetStatusPanelText(2, "Status: idle");
    EXPECT_EQ(main.bar()->panel(2)->text(), "Status: idle");
    ShowPagerConnected(true);
    EXPECT_EQ(main.bar()->panel(6)->text(), "Pager connected: yes");
    ProgramStatus.CurrentLanguage = Dutch;
    ShowPagerConnected(false);
    // Put back before the check, so the Dutch text proves that the panel keeps its words when the
    // language changes afterwards.
    ProgramStatus.CurrentLanguage = English;
    EXPECT_EQ(main.bar()->panel(6)->text(), "Pager aangesloten: nee"); // the language it was set in

    ShowStatusProgressBar(40);
    EXPECT_EQ(main.progress()->parentWidget(), main.bar());
    EXPECT_EQ(main.progress()->maximum(), 40);
    EXPECT_FALSE(main.progress()->isHidden());
    main.progress()->setValue(12);
    HideStatusProgressBar();
    // Hiding also takes the value from 12 back to 0, so the next use does not start partly filled.
    EXPECT_EQ(main.progress()->value(), 0);
    EXPECT_TRUE(main.progress()->isHidden());
}

TEST(DialogHelpers, MonitorGridColoursByCompleteness) {
    QTableWidget rounds(2, 10), boards(1, 6);
    for (int column = 5; column < 10; ++column)
        rounds.setItem(0, column, new QTableWidgetItem(QString::number(column - 4)));
    const char* counts[] = {"4", "3", "2", "0", "5"};
    // Column 3 holds the section and column 4 the table, which the board count callback receives
    // as 1 and 7. Column 3 gets width 0 below, yet its value is still read.
    rounds.setItem(1, 3, new QTableWidgetItem("1"));
    rounds.setItem(1, 4, new QTableWidgetItem("7"));
    for (int i = 0; i < 5; ++i)
        rounds.setItem(1, 5 + i, new QTableWidgetItem(counts[i]));
    // A colour the formatter does not use, so a cell left alone can be told from one painted
    // white.
    rounds.item(1, 9)->setBackground(QColor(1, 2, 3));
    QList<int> refreshed;
    MonitorGridSet set;
    set.grids[0] = &rounds;
    set.grids[1] = &boards;
    set.refresh = [&](int grid) { refreshed << grid; };
    set.roundBoardCount = [](int section, int table, int round) {
        EXPECT_EQ(section, 1);
        EXPECT_EQ(table, 7);
        EXPECT_GE(round, 1);
        return 4;
    };
    FormatMonitorGrids(set);
    EXPECT_EQ(refreshed, QList<int>({0, 1}));
    EXPECT_EQ(rounds.item(0, 2)->text(), "Section");
    EXPECT_EQ(rounds.item(0, 4)->text(), "Table");
    EXPECT_EQ(rounds.columnWidth(2), 60);
    EXPECT_EQ(rounds.columnWidth(3), 0);
    EXPECT_EQ(rounds.columnWidth(5), 20);
    EXPECT_EQ(rounds.rowHeight(1), 15);
    EXPECT_EQ(rounds.item(1, 2)->background().color(), QColor(170, 192, 225));
    // With 4 boards a round, 4 results give green, 3 yellow, 2 red and 0 white; 5, more than the
    // round has, leaves the cell's own colour.
    const QColor expected[] = {
        {128, 255, 128}, {255, 255, 128}, {255, 128, 128}, {255, 255, 255}, {1, 2, 3}};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(rounds.item(1, 5 + i)->background().color(), expected[i]) << counts[i];
    EXPECT_EQ(boards.item(0, 4)->text(), "Table");
}

// Boards 10 to 21 need more than the designed 300 twips for their numbers: each column shows
// its board number whole, the narrow ones keep their designed width.
TEST(DialogHelpers, MonitorGridColumnsShowTheirBoardNumbersWhole) {
    // Board n sits in column 4 + n, so 21 boards need 26 columns. The rounds grid has just the
    // five leading columns, as this test measures only the boards grid.
    QTableWidget boards(2, 5 + 21), rounds(1, 5);
    QFont large = boards.font(); // a screen's font, larger than the designed one
    large.setPointSize(14);
    boards.setFont(large);
    for (int board = 1; board <= 21; ++board) {
        boards.setItem(0, 4 + board, new QTableWidgetItem(QString::number(board)));
        boards.setItem(1, 4 + board, new QTableWidgetItem("1"));
    }
    MonitorGridSet set;
    set.grids[0] = &rounds;
    set.grids[1] = &boards;
    set.roundBoardCount = [](int, int, int) { return 2; };
    FormatMonitorGrids(set);
    // A cell shows its text whole inside the style's margins on both sides.
    const int margins = 2 * (boards.style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
    const QFontMetrics metrics(large);
    for (int column = 5; column < boards.columnCount(); ++column) {
        const QString number = boards.item(0, column)->text();
        EXPECT_GE(boards.columnWidth(column), 20) << number.toStdString();
        EXPECT_GE(boards.columnWidth(column), metrics.horizontalAdvance(number) + margins)
            << number.toStdString();
    }
    EXPECT_GE(boards.columnWidth(4), metrics.horizontalAdvance("Table") + margins);
}

TEST(DialogHelpers, PlayersGridHeader) {
    QTableWidget players(7, 3);
    // Row 3 survives the cut from seven rows to four, so the missing item checked below shows that
    // the contents were cleared and not merely cut off. A cell without text has no item at all.
    players.setItem(3, 1, new QTableWidgetItem("old"));
    FormatPlayersGrid(&players, 4);
    EXPECT_EQ(players.columnCount(), 5);
    EXPECT_EQ(players.rowCount(), 4);
    const QStringList header = {"", "Table", "Number", "Name", "Round"};
    for (int column = 0; column < 5; ++column)
        EXPECT_EQ(players.item(0, column)->text(), header[column]);
    EXPECT_EQ(players.item(3, 1), nullptr);
    EXPECT_EQ(players.columnWidth(3), 133);
}

TEST(DialogHelpers, ResultReportShowsTextPrintsAndKeepsItsSize) {
    FakePrinter printer;
    const TextPrinter::ScopedInstall installed(printer);
    // Registered before ShowResultReport, which does not return until the dialog is closed; the
    // click on cmdClose inside the handler is what ends it.
    tmtest::whenModalShown<frmResultReport>([](frmResultReport* report) {
        EXPECT_EQ(report->windowTitle(), "Report");
        EXPECT_EQ(report->findChild<QPlainTextEdit*>("txtResult")->toPlainText(),
                  "Opening database: OK");
        report->findChild<QPushButton*>("cmdPrint")->click();
        report->resize(700, 450);
        report->findChild<QPushButton*>("cmdClose")->click();
    });
    ShowResultReport("Opening database: OK", nullptr);
    EXPECT_EQ(printer.calls, QStringList({"font Courier New", "text Opening database: OK", "end"}));
    // Sizes are stored in twips, 15 to a pixel: 700 pixels wide becomes 10500.
    EXPECT_EQ(SettingsStore::get("WTCP", "frmSize", "WindowSizeWidth_frmResultReport"), "10500");

    frmResultReport again;
    // The saved size is already in force after construction, before the window is shown.
    EXPECT_EQ(again.size(), QSize(700, 450));
    again.show();
    QApplication::processEvents();
    // The text box grew with the window, the Close button followed the corner.
    EXPECT_EQ(again.findChild<QPlainTextEdit*>("txtResult")->size(), QSize(684, 394));
    // At 700 by 450 the button's corner lies 98 pixels from the right edge and 36 from the bottom.
    EXPECT_EQ(again.findChild<QPushButton*>("cmdClose")->pos(), QPoint(602, 414));
}
