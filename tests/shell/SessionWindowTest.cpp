// The main window with a session open and without one: the menus, the caption, the tables list
// and its tabs, the result columns' widths.

#include "ShellFixture.h"

#include "admin/ShowTablesWindow.h"
#include "link/LinkState.h"

#include "common/Settings.h"
#include "common/Texts.h"
#include "fixtures/FaultyDisk.h"
#include "platform/SettingsStore.h"
#include "platform/Twips.h"
#include "review/ReceivedDataList.h"
#include "session/ReceivedResults.h"
#include "session/SectionTable.h"
#include "session/intake/LogOnOffRecord.h"
#include "shell/ListColumns.h"
#include "shell/MainWindowSessionViews.h"
#include "shell/MainWindowTexts.h"
#include "shell/SessionWindowState.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabBar>
#include <QTableWidget>
#include <QTreeWidget>

using namespace tally;
using namespace tmtest;

namespace {

// Helpers that turn window state into plain values. A whole list can then be compared in one
// EXPECT_EQ, and a mismatch prints every row instead of one cell.
class SessionWindow : public ShellTest {
protected:
    bool enabled(const char* group, int index) const {
        return window.menuItem(QLatin1String(group), index)->isEnabled();
    }
    // Each item of the tables list as "key|section|table|client|upload|has picture|tag".
    QStringList tableItems() const {
        // The key and the tag are not visible text: both sit in column 0 under their own data
        // roles, while the picture is the icon of column 4. A free table without a log-on reads
        // "1-2|A|2|not assigned||-|2422". The tag 2422 is the number of the text "not assigned",
        // which a language change needs to write the cell anew.
        QStringList items;
        for (int i = 0; i < c.lvwTafels->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = c.lvwTafels->topLevelItem(i);
            items << QStringList{item->data(0, kItemKeyRole).toString(),
                                 item->text(0),
                                 item->text(1),
                                 item->text(2),
                                 item->text(3),
                                 item->icon(4).isNull() ? "-" : "picture",
                                 item->data(0, kItemTagRole).toString()}
                         .join('|');
        }
        return items;
    }
    static void setting(const char* section, const char* key, const QString& value) {
        SettingsStore::save(kSettingsApp, section, key, value);
    }
    static QString storedWidth(int column) {
        return SettingsStore::get(kSettingsApp, "Columns",
                                  "ResultColumnWidth_" + QString::number(column), "<none>");
    }
};

TEST_F(SessionWindow, OpeningAndClosingTheSessionSwitchesTheWindow) {
    // The settings are stored before the session opens, because the checks right after the open
    // expect their effect: menu item 14 of mnuSession enabled and the limit 13 in the second text
    // box.
    setting("App", "AppPublication", "yes");
    setting("Settings", "SuspiciousContractsTricksNT", "13");
    setting("Settings", "SuspiciousContractsDDCheck", "yes");
    // A row from before the open, so that the count of 0 after the close is reached by emptying
    // the list and not by a list that never held anything.
    c.lvwReceivedData->addTopLevelItem(new QTreeWidgetItem({"stale"}));
    const QString path = openSession(SessionBuilder().mitchell(2).client(computer()));

    // Item 0 of the File menu runs opposite to the others: disabled while a session is open,
    // enabled again after the close.
    EXPECT_FALSE(enabled("mnuFile", 0));
    for (const int index : {1, 2, 4, 5, 7})
        EXPECT_TRUE(enabled("mnuFile", index)) << index;
    EXPECT_TRUE(enabled("mnuMain", 1));
    EXPECT_TRUE(enabled("mnuTools", 5));
    EXPECT_TRUE(enabled("mnuSession", 14));
    EXPECT_EQ(window.windowTitle(), "Tallymaker\u00AE Control Software - " + path);
    EXPECT_TRUE(c.tbsTafels->isEnabled());
    EXPECT_EQ(tableItems(),
              QStringList({"1-1|A|1|not assigned||-|2422", "1-2|A|2|not assigned||-|2422"}));
    // The lists are compared whole, so the order counts as well, and a missing, repeated or
    // additional call fails the test. The grids are bound before the fills that follow.
    EXPECT_EQ(views.calls, QStringList({"bindSessionGrids", "fillReceivedDataList",
                                        "refreshMonitorViews", "initMatrixResult",
                                        "matrixResultFillFromDB", "refreshPlayerNamesView"}));
    EXPECT_TRUE(c.cmdApplyFilter->isEnabled());
    EXPECT_TRUE(c.cboSort[3]->isEnabled());
    // The first and third limits, 14 and 4, are not stored by this test. The 13 between them comes
    // from the setting above.
    EXPECT_EQ(c.txtSuspiciousContracts[0]->text(), "14");
    EXPECT_EQ(c.txtSuspiciousContracts[1]->text(), "13");
    EXPECT_EQ(c.txtSuspiciousContracts[2]->text(), "4");
    EXPECT_TRUE(c.chkSuspiciousContract[0]->isChecked());
    EXPECT_TRUE(c.chkSuspiciousContract[1]->isChecked());
    EXPECT_EQ(c.tabResults->currentIndex(), 0);

    // The filter and the matrix are moved away from their resting state first. Without that, index
    // 0 and the 2 by 2 size expected after the close would prove nothing.
    c.cboFilter[2]->setCurrentIndex(3);
    c.fleMatrix->setRowCount(9);
    c.fleMatrix->setColumnCount(7);
    // Drops the calls made by the open, so that the comparison after the close sees the close
    // alone.
    views.calls.clear();
    CloseSessionDatabase();
    EXPECT_TRUE(enabled("mnuFile", 0));
    for (const int index : {1, 2, 4, 5, 7})
        EXPECT_FALSE(enabled("mnuFile", index)) << index;
    EXPECT_FALSE(enabled("mnuMain", 1));
    EXPECT_FALSE(enabled("mnuTools", 5));
    EXPECT_EQ(window.windowTitle(), "Tallymaker\u00AE Control Software - No session active");
    EXPECT_FALSE(c.tbsTafels->isEnabled());
    EXPECT_EQ(c.lvwTafels->topLevelItemCount(), 0);
    EXPECT_EQ(c.lvwReceivedData->topLevelItemCount(), 0);
    EXPECT_EQ(c.fleMatrix->rowCount(), 2);
    EXPECT_EQ(c.fleMatrix->columnCount(), 2);
    EXPECT_EQ(views.calls, QStringList({"releaseSessionGrids"}));
    EXPECT_FALSE(c.cmdApplyFilter->isEnabled());
    EXPECT_EQ(c.cboFilter[2]->currentIndex(), 0);
    EXPECT_EQ(c.txtSuspiciousContracts[1]->text(), "");
    EXPECT_FALSE(c.txtSuspiciousContracts[1]->isEnabled());
}

// File > Close leaves nothing of the closed session in view beside "No session active": the
// suspicious-contract notice is hidden, the count grids are cut back to one row and one column,
// the players grid to one row.
TEST_F(SessionWindow, FileCloseLeavesNothingOfTheSessionInView) {
    // The window's real views take the place of the recording ones here, since the test looks at
    // the grids themselves. The service entry is declared after the views it refers to and is
    // therefore destroyed before them.
    MainWindowSessionViews displays(window);
    const ScopedService<SessionViews> displaysSet(window.services().views, displays);
    openSession(SessionBuilder()
                    .mitchell(2)
                    .playerNumbers()
                    .result({1, 1, 1, 1, 1, 2, "N", "7 NT", "="})
                    .result({1, 2, 1, 3, 2, 1, "E", "3 NT", "-1"}));
    // The mark is written straight into the database after the open, so the list has to be filled
    // again before the notice can appear.
    OpenSession.SessionDatabase.execute(R"(UPDATE "ReceivedData" SET "SuspiciousContract"=1
                                           WHERE "ID"=1)");
    displays.fillReceivedDataList();
    // These four checks make sure there is something to clear away. With the notice already hidden
    // or the grids already small, the expectations after the close would hold without any work
    // done.
    ASSERT_FALSE(c.fraLabelSuspiciousContract->isHidden());
    ASSERT_GT(c.fleMonitor[0]->rowCount(), 1);
    ASSERT_GT(c.fleMonitor[1]->columnCount(), 1);
    ASSERT_GT(c.flePlayers->rowCount(), 1);

    // Goes through the menu item, as the director would, where the test above calls
    // CloseSessionDatabase directly.
    window.menuItem("mnuFile", 2)->trigger();

    EXPECT_FALSE(OpenSession.SessionOpen);
    EXPECT_EQ(window.windowTitle(), "Tallymaker\u00AE Control Software - No session active");
    EXPECT_TRUE(c.fraLabelSuspiciousContract->isHidden());
    for (const QTableWidget* grid : c.fleMonitor) {
        EXPECT_EQ(grid->rowCount(), 1) << grid->objectName().toStdString();
        EXPECT_EQ(grid->columnCount(), 1) << grid->objectName().toStdString();
    }
    EXPECT_EQ(c.flePlayers->rowCount(), 1);
}

// The counterpart of the first test: the same kind of session without "AppPublication" set to
// "yes" leaves item 14 disabled.
TEST_F(SessionWindow, TheUploadToAppItemFollowsTheSetting) {
    openSession(SessionBuilder().mitchell(1).client(computer()));
    EXPECT_FALSE(enabled("mnuSession", 14));
}

TEST_F(SessionWindow, TheTablesListShowsEveryTableOrThisComputersOnes) {
    // Section A is this computer's, B another computer's, C nobody's.
    const QString path = SessionBuilder()
                             .mitchell(2)
                             .servedBy(1)
                             .mitchell(1)
                             .servedBy(2)
                             .mitchell(1)
                             .servedBy(7)
                             .client(computer())
                             .client("OTHER")
                             .build();
    {
        // The block closes this connection before ContinueSession opens the same file.
        db::Database file = db::Database::open(path);
        // Three log-on states, one for each section. The expected rows show a picture for 1 and 2
        // and none for 3, and "yes" in the upload column for table 1-1, which also has Status 1.
        file.execute(R"(UPDATE "Tables" SET "Status"=1, "LogOnOff"=1 WHERE "Section"=1 AND
                        "Table"=1)");
        file.execute(R"(UPDATE "Tables" SET "LogOnOff"=2 WHERE "Section"=2)");
        file.execute(R"(UPDATE "Tables" SET "LogOnOff"=3 WHERE "Section"=3)");
    }
    QString opened = path;
    ContinueSession(opened);
    ASSERT_TRUE(OpenSession.SessionOpen);
    // Section C is served by client 7, but the session has two clients, so its table counts as not
    // assigned. It is also the one row with a tag, since the other client names are not texts to
    // translate.
    const QStringList all{"1-1|A|1|" + computer() + "|yes|picture|",
                          "1-2|A|2|" + computer() + "||-|", "2-1|B|1|OTHER||picture|",
                          "3-1|C|1|not assigned||-|2422"};

    struct Case {
        int mode;
        bool allTables;
        QStringList items;
        int clientWidth;
        int uploadWidth;
    };
    // The list shrinks in one combination: mode 1 without all tables, which keeps the first two
    // rows, those of section A. In mode 0 the flag changes nothing. The client column has a width
    // just where mode 1 shows all tables, and the upload column gives up its 750 twips for it.
    const Case cases[] = {
        {0, false, all, 0, 750},
        {0, true, all, 0, 750},
        {1, true, all, 2490, 0},
        {1, false, all.mid(0, 2), 0, 750},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << test.mode << ", all " << test.allTables);
        // Stored before the fill in each round, because the fill takes the mode from the settings.
        // The last case leaves mode 1 behind, and the tab checks below depend on that.
        setting("Settings", "Programmode", QString::number(test.mode));
        FillTablesList(window, test.allTables);
        EXPECT_EQ(tableItems(), test.items);
        EXPECT_EQ(ColumnWidthTwips(c.lvwTafels, 2), test.clientWidth);
        EXPECT_EQ(ColumnWidthTwips(c.lvwTafels, 3), test.uploadWidth);
    }

    // The user's click on a tab fills the list for it.
    ASSERT_EQ(c.tbsTafels->currentIndex(), 0);
    // A tab bar signals a change of index, not a repeated choice of the same one. The test
    // therefore goes to tab 1 first and then back to 0, so both steps really fill the list.
    c.tbsTafels->setCurrentIndex(1);
    EXPECT_EQ(tableItems(), all.mid(0, 2));
    c.tbsTafels->setCurrentIndex(0);
    EXPECT_EQ(tableItems(), all);
    // A language change gives "not assigned" and "yes" in the new language.
    FillTablesList(window, true);
    // The list is not filled again after the language change, so the new words must be written
    // into the existing rows. Row 1 has an empty upload cell, which must stay empty and not turn
    // into a "no" or a "yes".
    SetLanguage(Dutch);
    LocalizeMainForm(window);
    EXPECT_EQ(c.lvwTafels->topLevelItem(3)->text(2), GetText(2422));
    EXPECT_EQ(c.lvwTafels->topLevelItem(0)->text(3), GetText(2420));
    EXPECT_EQ(c.lvwTafels->topLevelItem(1)->text(3), "");
}

TEST_F(SessionWindow, ALogOnRecordMarksItsTableInTheList) {
    openSession(SessionBuilder().mitchell(2).client(computer()));
    MainWindowTablesList tables(window);
    // The steps that run after a record's commit reach the list through the installed views, so
    // this must be in place before RunAfterCommit.
    const TablesListViews::ScopedInstall installed(tables);
    // Positions count from 1, which leaves 0 free for "not in the list": table 2 is at 2, and
    // table 3 does not exist in a session of two tables.
    EXPECT_EQ(tables.mainListItem({SectionId(1), 2}), 2);
    EXPECT_EQ(tables.mainListItem({SectionId(1), 3}), 0);

    ReadPassState pass;
    // Handling the record stores it and returns the display work as deferred steps. The picture in
    // the list is expected after RunAfterCommit has run them.
    const RecordOutcome outcome =
        HandleLogOnOffRecord(ReadIntakeRecord({2, 0, 0}, WireProtocol::Packet));
    ASSERT_EQ(outcome.disposition, RecordDisposition::Stored);
    RunAfterCommit(outcome, pass);
    EXPECT_EQ(tableItems()[1], "1-2|A|2|not assigned||picture|2422");
    EXPECT_EQ(tableItems()[0], "1-1|A|1|not assigned||-|2422");
}

// While the tables window is open over the main window, a log-on or log-off changes the picture
// of its table there too; its other tables keep theirs.
TEST_F(SessionWindow, ALogOnOrOffRecordMarksItsTableInTheOpenTablesWindow) {
    openSession(SessionBuilder().mitchell(2).client(computer()));
    StationOnPort line;
    StationLink.PacketMode = 1;
    StationLink.ServerFirmwareText = "1.2.7";
    // The station's table states are set before the window is built, so that both tables start
    // with the same picture, 2, and a change to one of them stands out.
    line.station().tables()[{1, 1}].status = 0;
    line.station().tables()[{1, 2}].status = 0;
    MainWindowTablesList tables(window);
    const TablesListViews::ScopedInstall installed(tables);
    // The same lookup is repeated below with the window open and then gives 2. Without a window
    // the answer is 0, the same as for an unknown table.
    EXPECT_EQ(tables.tablesWindowItem({SectionCode(1), 2}), 0); // no window open

    frmShowTables shown(&window);
    shown.show();
    const QTreeWidget* list = shown.findChild<QTreeWidget*>("lvwTafels");
    ASSERT_EQ(list->topLevelItemCount(), 2);
    // Reads the picture's number from a data role, since two icons cannot be compared directly.
    // Rows count from 0 here but positions from 1, so picture(1) belongs to the table at position
    // 2.
    const auto picture = [list](int row) {
        return list->topLevelItem(row)->data(3, Qt::UserRole + 1).toInt();
    };
    ASSERT_EQ(picture(1), 2);
    EXPECT_EQ(tables.tablesWindowItem({SectionCode(1), 2}), 2);
    EXPECT_EQ(tables.tablesWindowItem({SectionCode(2), 2}), 0);

    struct Case {
        tally::Bytes record;
        int picture;
    };
    // The order matters. The table starts with picture 2, so the log-on must come first and give
    // 1; a log-off at the start would expect 2 and pass even if nothing had happened.
    for (const Case& test : {Case{{2, 0, 0}, 1}, Case{{2, 0x10, 0}, 2}}) {
        ReadPassState pass;
        const RecordOutcome outcome =
            HandleLogOnOffRecord(ReadIntakeRecord(test.record, WireProtocol::Packet));
        ASSERT_EQ(outcome.disposition, RecordDisposition::Stored);
        RunAfterCommit(outcome, pass);
        EXPECT_EQ(picture(1), test.picture);
        EXPECT_EQ(picture(0), 2);
    }
}

TEST_F(SessionWindow, ATableIsFoundByItsWholeKeyOnly) {
    // "1-2" is the beginning of "1-20" and the end of "11-2", and both stand before it in the
    // list. A search by part of the key would stop at position 1 or 2 instead of 3.
    for (const char* key : {"1-20", "11-2", "1-2"}) {
        auto* item = new QTreeWidgetItem({key});
        item->setData(0, kItemKeyRole, QString::fromLatin1(key));
        c.lvwTafels->addTopLevelItem(item);
    }
    const MainWindowTablesList tables(window);
    struct Case {
        int16_t section;
        int16_t table;
        int position;
    };
    for (const Case& test : {Case{1, 2, 3}, Case{1, 20, 1}, Case{11, 2, 2}, Case{1, 1, 0},
                             Case{2, 0, 0}, Case{11, 20, 0}}) {
        SCOPED_TRACE(testing::Message() << test.section << '-' << test.table);
        EXPECT_EQ(tables.mainListItem({SectionId(test.section), test.table}), test.position);
    }
    // takeTopLevelItem hands the item over to the caller, hence the delete. Index 2 is position 3,
    // the item "1-2"; the two similar keys stay behind and must not be found in its place.
    delete c.lvwTafels->takeTopLevelItem(2);
    EXPECT_EQ(tables.mainListItem({SectionId(1), 2}), 0);
}

TEST_F(SessionWindow, TableUpdatesRemoveOnlyTheirTableAndRebuildTheMatrix) {
    openSession(SessionBuilder().mitchell(3).client(computer()));
    MainWindowTableUpdates updates(window);
    // Of the three removals one matches a row. A table that is not listed, and table 1 of another
    // section, must leave the list alone: 1-1 and 1-3 remain.
    updates.removeTableItem({SectionId(1), 2});
    updates.removeTableItem({SectionId(1), 7}); // not listed
    updates.removeTableItem({SectionId(2), 1});
    // An ASSERT, because the next lines index into the list and must not run with fewer rows.
    ASSERT_EQ(tableItems().size(), 2);
    EXPECT_TRUE(tableItems()[0].startsWith("1-1|"));
    EXPECT_TRUE(tableItems()[1].startsWith("1-3|"));

    // Opening the session already made these same two calls, so they are cleared to prove that the
    // rebuild makes them again, in this order.
    views.calls.clear();
    updates.rebuildResultsMatrix();
    EXPECT_EQ(views.calls, QStringList({"initMatrixResult", "matrixResultFillFromDB"}));
    EXPECT_FALSE(updates.restoreIfMinimised()); // it was not minimised
}

TEST_F(SessionWindow, ANewDirectorCallComesOnTopInBoldRed) {
    MainWindowDirectorCalls calls(window);
    // The second call must push the first down to row 1, so the list runs from newest to oldest.
    calls.addCallOnTop("A", 3, 2, "20:15:07");
    calls.addCallOnTop("B", 11, 5, "20:16:40");
    ASSERT_EQ(c.lvwTDcalls->topLevelItemCount(), 2);
    const QTreeWidgetItem* newest = c.lvwTDcalls->topLevelItem(0);
    EXPECT_EQ(QStringList({newest->text(0), newest->text(1), newest->text(2), newest->text(3)}),
              QStringList({"B", "11", "5", "20:16:40"}));
    EXPECT_EQ(c.lvwTDcalls->topLevelItem(1)->text(0), "A");
    // A tree item holds its font and colour for each column separately, so a row marked in its
    // first column alone would pass a check of column 0.
    for (int column = 0; column < 4; ++column) {
        EXPECT_TRUE(newest->font(column).bold()) << column;
        EXPECT_EQ(newest->foreground(column).color(), QColor(Qt::red)) << column;
    }
}

TEST_F(SessionWindow, ResultColumnsKeepTheirStoredWidths) {
    // The cases side by side: column 2 has a stored width, column 3 is hidden but keeps a stored
    // width, and column 18 is made visible without one and so gets its designed 1060 twips.
    setting("Columns", "ResultColumnWidth_2", "1500");
    setting("Columns", "ResultColumnVisible_3", "0");
    setting("Columns", "ResultColumnWidth_3", "1234");
    setting("Columns", "ResultColumnVisible_18", "1");
    ApplyResultColumnWidths(window);
    QTreeWidget* list = c.lvwReceivedData;
    EXPECT_EQ(ColumnWidthTwips(list, 0), 400); // text 2450
    EXPECT_EQ(ColumnWidthTwips(list, 2), 1500);
    EXPECT_EQ(ColumnWidthTwips(list, 3), 0);
    EXPECT_EQ(ColumnWidthTwips(list, 14), 825);
    EXPECT_EQ(ColumnWidthTwips(list, 17), 0); // hidden by default
    EXPECT_EQ(ColumnWidthTwips(list, 18), 1060);

    // The header works in pixels and the settings in twips, so the stored value expected below is
    // the converted one.
    list->setColumnWidth(2, 50);
    {
        // All the widths in one save: one file replaced, one folder synced.
        tmtest::FaultyDisk disk;
        // Taken just before the save, so that the difference counts the syncs of this save. Saving
        // each column on its own would add to the count with every column.
        const int syncs = disk.fileSyncs();
        SaveResultColumnWidths(window);
        EXPECT_EQ(disk.fileSyncs() - syncs, 2);
    }
    EXPECT_EQ(storedWidth(0), "400");
    EXPECT_EQ(storedWidth(2), QString::number(PixelsToTwips(50)));
    EXPECT_EQ(storedWidth(3), "1234"); // hidden: its width from before stays
    // A hidden column that never had a stored width gets no entry, so its on-screen width of 0
    // does not end up in the settings.
    EXPECT_EQ(storedWidth(17), "<none>");
    EXPECT_EQ(storedWidth(18), "1060");
}

// The width a column grew to for its values is not the user's choice: it is stored as the
// designed width, so that the column goes on following its values after the next start.
TEST_F(SessionWindow, AResultColumnWidenedForItsValuesGoesOnFollowingThemAfterSaving) {
    // No widths are stored yet, so the columns start from their designed widths, and the value in
    // pixels is kept for comparison.
    ApplyResultColumnWidths(window);
    QTreeWidget* list = c.lvwReceivedData;
    const int designed = list->columnWidth(1);
    ReceivedResult result;
    result.Section = SectionId(1);
    result.DateLog = QDate(2026, 12, 15);
    SectionEntry section;
    // The section's letter is what column 1 shows; a text this long forces the column to grow when
    // the row is added.
    section.Letter = "A section with a long name";
    AddReceivedDataListItem(list, 1, section, result, false, false);
    ASSERT_GT(list->columnWidth(1), designed);
    list->setColumnWidth(13, 20); // the user narrows the date

    SaveResultColumnWidths(window);
    EXPECT_EQ(storedWidth(1), QString::number(DefaultResultColumnWidth(1)));
    EXPECT_EQ(storedWidth(13), QString::number(PixelsToTwips(20)));

    // Stands for the next start. The long value is still in the list, so the column is wider than
    // designed again at once, although the designed width was stored.
    ApplyResultColumnWidths(window);
    const int widened = list->columnWidth(1);
    EXPECT_GT(widened, designed);
    // An even longer value proves that the column still follows its contents. Had the save stored
    // the grown width as a chosen one, the column would stay where it was.
    section.Letter += " and a longer one still";
    AddReceivedDataListItem(list, 2, section, result, false, false);
    EXPECT_GT(list->columnWidth(1), widened);
    // The width went through twips and back, so the same conversion is applied to the expected
    // value to allow for rounding.
    EXPECT_EQ(list->columnWidth(13), TwipsToPixels(PixelsToTwips(20)));
}

// A column at its designed width shows its header and its widest value whole, however the font
// measures them; a width the user chose stays, and a column the user resized no longer grows.
TEST_F(SessionWindow, ResultColumnsAtTheirDesignedWidthShowHeaderAndValuesWhole) {
    setting("Columns", "ResultColumnWidth_9", "300"); // the contract column, narrowed by the user
    QTreeWidget* list = c.lvwReceivedData;
    QFont large = list->font(); // a screen's font, larger than the designed one
    large.setPointSize(12);
    // List and header each have their own font, and both are set before the widths are applied, so
    // that the measuring uses the larger one.
    list->setFont(large);
    list->header()->setFont(large);
    ApplyResultColumnWidths(window);
    LocalizeMainForm(window);

    // Qt's item views leave the focus frame margin plus one pixel free on each side of a cell's
    // text. A column exactly as wide as the text would therefore still cut it off.
    const int margins = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
    const QFontMetrics metrics(large);
    const auto showsWhole = [&](int column, const QString& text) {
        return list->columnWidth(column) >= metrics.horizontalAdvance(text) + margins;
    };
    // Column 9 is left out because its stored 300 twips win over the header's length. The loop
    // ends at 16, as column 17 is hidden by default.
    for (int column = 0; column <= 16; ++column) {
        if (column != 9) {
            EXPECT_TRUE(showsWhole(column, list->headerItem()->text(column)))
                << list->headerItem()->text(column).toStdString();
        }
    }
    EXPECT_EQ(ColumnWidthTwips(list, 9), 300);

    ReceivedResult result;
    result.Section = SectionId(1);
    result.Contract = "4S";
    result.DateLog = QDate(2026, 12, 15);
    result.TimeLog = QTime(9, 48, 17);
    SectionEntry section;
    section.Letter = "A";
    // A five-digit number, a full date and a full time give wide values for the columns checked
    // next, while the contract must not widen column 9.
    AddReceivedDataListItem(list, 12345, section, result, false, false);
    const QTreeWidgetItem* row = list->topLevelItem(0);
    for (const int column : {0, 13, 14})
        EXPECT_TRUE(showsWhole(column, row->text(column))) << row->text(column).toStdString();
    EXPECT_EQ(ColumnWidthTwips(list, 9), 300);

    // After a manual resize a further row with a date must leave the column alone. Nothing is
    // saved or applied again in between, so the width is compared in plain pixels.
    list->setColumnWidth(13, 20); // the user narrows the date
    result.DateLog = QDate(2026, 12, 28);
    AddReceivedDataListItem(list, 12346, section, result, false, false);
    EXPECT_EQ(list->columnWidth(13), 20);
}

} // namespace
