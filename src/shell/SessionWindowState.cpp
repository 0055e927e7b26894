/*
 * Brings the main window in line with the session, and lets the session, provisioning and table
 * code act on it through hooks and small adapter classes. SetSessionMenuState makes the change
 * between open and closed, and FillTablesList rebuilds the tables list from the database. Rows of
 * that list are found by a "section-table" key stored in each item, which the adapters use for
 * lookup, removal and selection. The hooks and adapters check their window pointer first, so a
 * call without a window does nothing or returns an empty result.
 */
#include "shell/SessionWindowState.h"

#include "appserver/RankingsPublication.h"

#include "admin/ShowTablesWindow.h"
#include "common/Log.h"
#include "common/ResultColumns.h"
#include "common/Settings.h"
#include "common/TextFit.h"
#include "common/Texts.h"
#include "database/ServedTables.h"
#include "database/SessionHandle.h"
#include "database/SessionOpenHooks.h"
#include "handrecords/HandRecordSender.h"
#include "review/ResultsFilter.h"
#include "session/provisioning/ProvisioningServices.h"
#include "shell/ListColumns.h"
#include "shell/MainWindow.h"
#include "shell/MainWindowTexts.h"
#include "shell/ProgramModeLayout.h"
#include "shell/ShellServices.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTreeWidget>

namespace tally {

namespace {

void setItems(const frmMain& window, const QString& group, std::initializer_list<int> indexes,
              bool enabled) {
    for (const int index : indexes)
        window.menuItem(group, index)->setEnabled(enabled);
}

} // namespace

// The first File item works against the others: it is enabled only while no session is open.
// Opening needs the session database ready, because the lists are filled from it here.
void SetSessionMenuState(frmMain& window, bool open, const QString& sessionName) {
    const MainWindowControls& c = window.controls();
    window.menuItem(QStringLiteral("mnuFile"), 0)->setEnabled(!open);
    setItems(window, QStringLiteral("mnuFile"), {1, 2, 4, 5, 7}, open);
    window.menuItem(QStringLiteral("mnuMain"), 1)->setEnabled(open);
    window.menuItem(QStringLiteral("mnuTools"), 5)->setEnabled(open);
    if (open) {
        window.setWindowTitle(MainWindowCaption(sessionName));
        c.tbsTafels->setEnabled(true);
        {
            // Signals are held back so that going to the first tab does not set off the tab's own
            // handler; the list is filled explicitly right after.
            const QSignalBlocker quiet(c.tbsTafels);
            c.tbsTafels->setCurrentIndex(0);
        }
        FillTablesList(window, true);
        window.selectResultTab(1);
        SessionViews& views = *window.services().views;
        views.fillReceivedDataList();
        views.refreshMonitorViews();
        // The matrix is laid out before it is filled; rebuildResultsMatrix keeps the same order.
        views.initMatrixResult();
        views.matrixResultFillFromDB();
        views.refreshPlayerNamesView();
        return;
    }
    window.setWindowTitle(MainWindowCaption(GetText(1489)));
    c.lvwTafels->clear();
    c.lvwReceivedData->clear();
    c.tbsTafels->setEnabled(false);
    // Clearing a Qt table widget removes its contents but keeps its size, so the matrix is also
    // shrunk to 2 by 2.
    c.fleMatrix->clear();
    c.fleMatrix->setRowCount(2);
    c.fleMatrix->setColumnCount(2);
}

// Lists all tables, or only the assigned ones when allTables is false and the program mode is 1.
// In other modes allTables does not change which rows appear. The list is emptied first, so
// selections and item numbers taken earlier no longer hold.
void FillTablesList(frmMain& window, bool allTables) {
    const int16_t mode = GetProgramMode();
    QTreeWidget* list = window.controls().lvwTafels;
    list->clear();
    // The left join keeps tables whose computer number matches no client; they arrive with a null
    // Client. An inner join there would drop them from the list.
    QString sql = QStringLiteral(
        R"(SELECT s."Letter", t."Table", t."LogOnOff", c."Computer", c."ID" AS "Client",
                  s."ID" AS "Section", t."Status"
           FROM "Tables" t INNER JOIN "Section" s ON t."Section" = s."ID"
           LEFT JOIN "Clients" c ON c."ID" = t."ComputerID")");
    db::Params params;
    if (!allTables && mode == 1)
        sql += ConditionClause(QStringLiteral("WHERE"),
                               AssignedTablesCondition(QStringLiteral(R"(c."ID")")), params);
    sql += QStringLiteral(R"( ORDER BY s."ID", t."Table")");
    db::Recordset rows = OpenSession.SessionDatabase.openForwardOnly(sql, params);
    for (; !rows.eof(); rows.moveNext()) {
        auto* item = new QTreeWidgetItem(list);
        // The key joins section id and table number: section 3, table 12 gives "3-12".
        // tableItemIndex builds the same text, so both have to change together.
        item->setData(0, kItemKeyRole,
                      rows["Section"].toText() + QLatin1Char('-') + rows["Table"].toText());
        item->setText(0, rows["Letter"].toText());
        item->setText(1, rows["Table"].toText());
        if (rows["Client"].isNull()) { // 0, or a number no client has
            item->setText(2, GetText(2422));
            // Stores the number of the text beside the text itself, to mark a cell that holds a
            // translated text and not a computer's name.
            item->setData(0, kItemTagRole, QStringLiteral("2422"));
        } else {
            item->setText(2, rows["Computer"].toText());
        }
        if (rows["Status"].toInt16() != 0)
            item->setText(3, GetText(2420));
        item->setIcon(4, window.statusPicture(rows["LogOnOff"].toInt16()));
    }
    rows.close();
    // The Client column appears only when the mode is not 0 and all tables are listed. Mode 1 with
    // allTables true shows it; mode 1 with false, or mode 0 with either value, shows Upload
    // instead.
    SetTableListModeColumns(window, mode == 0 ? false : allTables);
}

void ApplyResultColumnWidths(frmMain& window) {
    QTreeWidget* list = window.controls().lvwReceivedData;
    for (int16_t n = 0; n < kResultColumns; ++n) {
        const int16_t width = GetResultColumnWidth(n);
        // A hidden column stays in the list with width 0, so column numbers remain the same
        // whatever is hidden.
        SetColumnWidthTwips(list, n, GetResultColumnVisible(n) == 1 ? width : 0);
        // A column at its designed width grows to its header and its values; a width the user
        // chose stays as it is.
        FollowColumnContents(list, n, width == DefaultResultColumnWidth(n));
    }
    // Runs after the loop, when it is settled for each column whether it follows its contents.
    WidenFollowingColumns(list);
}

// One save for all the columns: each save of the settings waits for the disk.
void SaveResultColumnWidths(frmMain& window) {
    const QTreeWidget* list = window.controls().lvwReceivedData;
    std::vector<std::pair<int16_t, int>> widths;
    for (int16_t n = 0; n < kResultColumns; ++n) {
        if (GetResultColumnVisible(n) != 1)
            continue; // a hidden column keeps the width it had before it was hidden
        // A column still following its values is stored at its designed width, so that it goes
        // on following them; only a width the user chose is kept as it is.
        widths.emplace_back(n, FollowsContents(list, n) ? DefaultResultColumnWidth(n)
                                                        : ColumnWidthTwips(list, n));
    }
    RememberResultColumnWidths(widths, QStringLiteral("SaveResultColumnWidths"));
}

// Enabling loads the limits and checks from the settings; disabling empties the boxes, puts the
// filter and sort choices back to their first entry and resets the filter. Both ways end on the
// same filter tab.
void EnableResultFilterControls(frmMain& window, bool enable) {
    const MainWindowControls& c = window.controls();
    QList<QWidget*> switched = {c.chkFilterSuspiciousContractsOnly,
                                c.cmdApplyFilter,
                                c.cmdResetFilter,
                                c.cmdSort,
                                c.cmdResetSort,
                                c.chkSuspiciousContract[0],
                                c.chkSuspiciousContract[1],
                                c.chkAutoCheckSuspiciousContracts,
                                c.cmdRunCheckSuspiciousContracts};
    for (int row = 0; row < 4; ++row)
        switched << c.cboFilter[row] << c.cboSort[row];
    for (QWidget* control : switched)
        control->setEnabled(enable);
    for (QLineEdit* box : c.txtSuspiciousContracts)
        box->setEnabled(enable);
    if (enable) {
        c.txtSuspiciousContracts[0]->setText(QString::number(GetSuspiciousContractTricksSuit()));
        c.txtSuspiciousContracts[1]->setText(QString::number(GetSuspiciousContractsTricksNT()));
        c.txtSuspiciousContracts[2]->setText(QString::number(GetSuspiciousContractsDDTricks()));
        c.chkSuspiciousContract[0]->setChecked(GetSuspiciousContractTricksCheck());
        c.chkSuspiciousContract[1]->setChecked(GetSuspiciousContractsDDCheck());
    } else {
        for (int row = 0; row < 4; ++row) {
            c.cboFilter[row]->setCurrentIndex(0);
            c.cboSort[row]->setCurrentIndex(0);
        }
        for (QLineEdit* box : c.txtSuspiciousContracts)
            box->clear();
        ResultsFilter().reset();
    }
    // Set in both cases, so the box shows the stored setting even while it is greyed out.
    c.chkAutoCheckSuspiciousContracts->setChecked(GetSuspiciousContractsAutocheck());
    window.selectFilterSortTab(1);
}

// Depends on the app publication setting alone and has to be called again when that setting
// changes.
void EnableAppUploadMenu(frmMain& window) {
    window.menuItem(QStringLiteral("mnuSession"), 14)->setEnabled(GetAppPublication());
}

void InstallMainWindowHooks(SessionOpenHooks& hooks, frmMain& window) {
    // A QPointer turns null when the window is destroyed. Each hook holds its own copy, so hooks
    // called after that do nothing instead of using a dead window.
    const QPointer<frmMain> main(&window);
    hooks.setSessionMenuState = [main](bool open, const QString& path) {
        if (main)
            SetSessionMenuState(*main, open, path);
    };
    hooks.enableResultFilterControls = [main](bool enable) {
        if (main)
            EnableResultFilterControls(*main, enable);
    };
    hooks.enableAppUploadMenu = [main] {
        if (main)
            EnableAppUploadMenu(*main);
    };
    // The window's services are looked up at each call: start-up sets them after the hooks.
    hooks.bindSessionGrids = [main](const QString& path) {
        if (main)
            main->services().views->bindSessionGrids(path);
    };
    hooks.releaseSessionGrids = [main] {
        if (main)
            main->services().views->releaseSessionGrids();
    };
    hooks.setServerReadStatus = [main](int16_t state) {
        if (main)
            main->services().intake->setServerReadStatus(state);
    };
    hooks.createAppUploadQueue = [main] {
        if (main)
            main->services().appPublication->createUploadQueue();
    };
    hooks.releaseAppUploadQueue = [main] {
        if (!main)
            return;
        // The upload queue is dropped first, and only then is the rankings service told that the
        // session is closed.
        main->services().appPublication->releaseUploadQueue();
        main->services().rankings->sessionClosed();
    };
}

MainWindowTablesList::MainWindowTablesList(frmMain& window) : m_window(&window) {}

namespace {
// The 0-based index of the table's item in the tables list; -1 when it has none.
int tableItemIndex(const QTreeWidget& list, const TableKey<SectionId>& key) {
    const QString wanted =
        QString::number(key.section.value) + QLatin1Char('-') + QString::number(key.table);
    for (int index = 0; index < list.topLevelItemCount(); ++index)
        if (list.topLevelItem(index)->data(0, kItemKeyRole).toString() == wanted)
            return index;
    return -1;
}
} // namespace

// Item numbers given out are counted from 1, with 0 for none: index 4 becomes 5, and the -1 of a
// failed search becomes 0.
int MainWindowTablesList::mainListItem(const TableKey<SectionId>& key) const {
    return m_window ? tableItemIndex(*m_window->controls().lvwTafels, key) + 1 : 0;
}

void MainWindowTablesList::showMainListLogState(int item, int16_t state) {
    if (!m_window)
        return;
    // Takes the number from mainListItem back to an index. For item 0 that is -1, for which Qt
    // returns no item, so an unknown table is ignored.
    if (QTreeWidgetItem* row = m_window->controls().lvwTafels->topLevelItem(item - 1))
        row->setIcon(4, m_window->statusPicture(state));
}

namespace {
// The tables window the main window shows, if one is open.
frmShowTables* openTablesWindow(const frmMain* window) {
    if (!window)
        return nullptr;
    // Looks at direct children only and skips hidden ones, since a window can still exist as a
    // child without being shown.
    for (frmShowTables* shown :
         window->findChildren<frmShowTables*>(QString(), Qt::FindDirectChildrenOnly))
        if (shown->isVisible())
            return shown;
    return nullptr;
}
} // namespace

// Here the table is looked up by section code, unlike the main list, which goes by section id. The
// result is 0 when no tables window is open.
int MainWindowTablesList::tablesWindowItem(const TableKey<SectionCode>& key) const {
    const frmShowTables* shown = openTablesWindow(m_window);
    return shown ? shown->tableItem(key) : 0;
}

// The window is looked up again and not kept from tablesWindowItem, as the user may have closed it
// in between.
void MainWindowTablesList::showTablesWindowLogState(int item, int16_t state) {
    if (frmShowTables* shown = openTablesWindow(m_window))
        shown->showLogState(item, state);
}

MainWindowTableUpdates::MainWindowTableUpdates(frmMain& window) : m_window(&window) {}

void MainWindowTableUpdates::removeTableItem(const TableKey<SectionId>& key) {
    if (!m_window)
        return;
    QTreeWidget* list = m_window->controls().lvwTafels;
    const int index = tableItemIndex(*list, key);
    // takeTopLevelItem hands the item over to the caller, so it has to be deleted here. The rows
    // below move up by one, which makes item numbers obtained earlier wrong for them.
    if (index >= 0)
        delete list->takeTopLevelItem(index);
}

void MainWindowTableUpdates::showClientTablesTab() {
    if (m_window)
        m_window->selectTablesTab(2);
}

void MainWindowTableUpdates::rebuildResultsMatrix() {
    if (!m_window)
        return;
    SessionViews& views = *m_window->services().views;
    views.initMatrixResult();
    views.matrixResultFillFromDB();
}

// Returns true only if the window was minimised and has been brought back, so the caller can tell
// whether to minimise it again. It comes back maximised, whatever its size was before.
bool MainWindowTableUpdates::restoreIfMinimised() {
    if (!m_window || !m_window->isMinimized())
        return false;
    m_window->showMaximized();
    return true;
}

void MainWindowTableUpdates::minimise() {
    if (m_window)
        m_window->showMinimized();
}

MainWindowDirectorCalls::MainWindowDirectorCalls(frmMain& window, KeptDirectorCalls* kept)
    : m_window(&window), m_kept(kept) {}

// A call without a record behind it takes the same path with an empty record key.
void MainWindowDirectorCalls::addCallOnTop(const QString& sectionLetter, int16_t table,
                                           int16_t round, const QString& time) {
    addCallOfRecord(sectionLetter, table, round, time, QString());
}

void MainWindowDirectorCalls::addCallOfRecord(const QString& sectionLetter, int16_t table,
                                              int16_t round, const QString& time,
                                              const QString& recordKey) {
    if (!m_window)
        return;
    const KeptCall call{sectionLetter, table, round, time};
    // The store decides first: when keepCall returns false, the call is not shown. Without a store
    // each call goes straight into the list.
    if (m_kept && !m_kept->keepCall(call, recordKey))
        return;
    insertOnTop(call);
}

qsizetype MainWindowDirectorCalls::showKeptCalls() {
    if (!m_window || !m_kept)
        return 0;
    // Oldest first: each goes on top of the one before, and the calls of this run stay above.
    const std::vector<KeptCall> calls = m_kept->takeCallsToShow();
    QTreeWidget* const list = m_window->controls().lvwTDcalls;
    // The number of calls already in the list is also the position just below them. With A and B
    // listed and K1 and K2 kept, K1 goes in at 2 and K2 then also at 2, which gives A, B, K2, K1.
    const int newer = list->topLevelItemCount();
    for (const KeptCall& call : calls) {
        insertOnTop(call);
        // insertOnTop places the item at row 0; it is moved from there, so both ways of showing a
        // call share the same formatting.
        list->insertTopLevelItem(newer, list->takeTopLevelItem(0));
    }
    return qsizetype(calls.size());
}

// Uses the window without checking it, so callers have to do that first. The list becomes the
// owner of the new item.
void MainWindowDirectorCalls::insertOnTop(const KeptCall& call) {
    auto* item = new QTreeWidgetItem(QStringList{call.sectionLetter, QString::number(call.table),
                                                 QString::number(call.round), call.time});
    QFont bold = item->font(0);
    bold.setBold(true);
    // Qt keeps font and colour per column, so they are set on each one to mark the whole row.
    for (int column = 0; column < item->columnCount(); ++column) {
        item->setFont(column, bold);
        item->setForeground(column, QBrush(Qt::red));
    }
    m_window->controls().lvwTDcalls->insertTopLevelItem(0, item);
}

MainWindowProvisioning::MainWindowProvisioning(frmMain& window) : m_window(&window) {}

// Returns keys and not row numbers, in list order, so the selection can still be matched after the
// list has been refilled.
QStringList MainWindowProvisioning::selectedTableKeys() {
    QStringList keys;
    if (!m_window)
        return keys;
    const QTreeWidget* list = m_window->controls().lvwTafels;
    for (int index = 0; index < list->topLevelItemCount(); ++index) {
        const QTreeWidgetItem* item = list->topLevelItem(index);
        if (item->isSelected())
            keys << item->data(0, kItemKeyRole).toString();
    }
    return keys;
}

// A key that is no longer in the list is ignored.
void MainWindowProvisioning::deselectTable(const QString& key) {
    if (!m_window)
        return;
    QTreeWidget* list = m_window->controls().lvwTafels;
    for (int index = 0; index < list->topLevelItemCount(); ++index) {
        QTreeWidgetItem* item = list->topLevelItem(index);
        if (item->data(0, kItemKeyRole).toString() == key)
            item->setSelected(false);
    }
}

void MainWindowProvisioning::selectAllTables() {
    if (m_window)
        m_window->controls().lvwTafels->selectAll();
}

void MainWindowProvisioning::showOwnTables() {
    if (!m_window)
        return;
    {
        // The tab is changed without its signal, so the list is filled once, by the call below.
        // Only in program mode 1 does that call narrow the list to the assigned tables.
        const QSignalBlocker quiet(m_window->controls().tbsTafels);
        m_window->controls().tbsTafels->setCurrentIndex(1);
    }
    FillTablesList(*m_window, false);
}

void MainWindowProvisioning::refillTables(bool allTables) {
    if (m_window)
        FillTablesList(*m_window, allTables);
}

// Renews the received data, the monitor views and the player names; the results matrix is left as
// it is, unlike when a session is opened.
void MainWindowProvisioning::refreshSessionViews() {
    if (!m_window)
        return;
    SessionViews& views = *m_window->services().views;
    views.fillReceivedDataList();
    views.refreshMonitorViews();
    views.refreshPlayerNamesView();
}

void MainWindowProvisioning::refreshPlayerNamesView() {
    if (m_window)
        m_window->services().views->refreshPlayerNamesView();
}

// Wait and report texts are not shown by the main window itself; this and the next three methods
// pass them to the fallback.
void MainWindowProvisioning::showWait(const QString& text) {
    fallback().showWait(text);
}

void MainWindowProvisioning::hideWait() {
    fallback().hideWait();
}

void MainWindowProvisioning::showReport(const QString& text) {
    fallback().showReport(text);
}

void MainWindowProvisioning::postReport(const QString& text) {
    fallback().postReport(text);
}

// The one call that connects a window to the session hooks. It reaches for the window's services
// straight away to set the hand record sending, so the services have to be available by then; the
// hooks that use views, intake and publication look those up only when called.
void InstallSessionOpenHooks(SessionOpenHooks& hooks, frmMain& window) {
    InstallProvisioningServices(hooks);
    InstallHandRecordServices();
    window.services().handRecords.set(&SessionHandRecordSending());
    InstallMainWindowHooks(hooks, window);
}

} // namespace tally
