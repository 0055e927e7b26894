/*
 * Connects two popup menus, double clicks and Ctrl+A to the work done on the tables list and the
 * results list. The menus come from the window and must be filled before the constructor runs,
 * since their items are found by position. A context menu request over a row opens the menu, whose
 * items then call session functions or the shell's services. The event filter watches both lists
 * and remembers from their focus events whether the results list has the focus.
 */
#include "shell/ListPopups.h"

#include "common/Log.h"
#include "common/ProgramState.h"
#include "common/Settings.h"
#include "common/Texts.h"
#include "platform/Error.h"
#include "platform/PromptService.h"
#include "session/intake/ScoreErasure.h"
#include "session/provisioning/TableSelection.h"
#include "shell/MainMenus.h"
#include "shell/MainWindow.h"
#include "shell/ShellServices.h"

#include <QKeyEvent>
#include <QMenu>
#include <QTabBar>
#include <QTreeWidget>

namespace tally {

namespace {

// The values are places in the menu counted from 1, with 3 and 6 left out. Adding or moving a menu
// entry means changing these numbers too.
enum TablesItem {
    AddToClient = 1,
    RemoveFromClient,
    AddToServer = 4,
    RemoveFromServer,
    SelectAll = 7
};
enum ScoreItem { EditScore = 1, DeleteScore, DeleteScoreAndRecord, CopyScores };

bool isCtrlA(const QKeyEvent* key) {
    return key->key() == Qt::Key_A && key->modifiers() == Qt::ControlModifier;
}

// Runs a menu action; its failures go to the error box.
template <typename Work> void reported(Work work) {
    try {
        work();
    } catch (const TmError& error) {
        ShowErrorMessage(error, QStringLiteral("frmMain"));
    }
}

} // namespace

ListPopups::ListPopups(frmMain& window)
    : m_window(&window), m_services(window.services()), m_tablesList(window.controls().lvwTafels),
      m_tablesTabs(window.controls().tbsTafels), m_resultsList(window.controls().lvwReceivedData),
      m_tables(window.menus().tablesPopup()), m_scores(window.menus().resultsPopup()) {
    const MainWindowControls& c = window.controls();
    connect(tablesItem(AddToClient), &QAction::triggered, this,
            [] { reported([] { SetTablesClient(true); }); });
    connect(tablesItem(RemoveFromClient), &QAction::triggered, this,
            [] { reported([] { SetTablesClient(false); }); });
    for (const bool add : {true, false}) {
        connect(tablesItem(add ? AddToServer : RemoveFromServer), &QAction::triggered, this, [add] {
            reported([add] {
                // The call takes a string for its report; nothing is done with it here.
                QString report;
                UpdateSelectedTablesInServer(add, true, add, report);
            });
        });
    }
    connect(tablesItem(SelectAll), &QAction::triggered, c.lvwTafels, &QTreeWidget::selectAll);
    connect(scoreItem(EditScore), &QAction::triggered, this, &ListPopups::openScoreCorrection);
    connect(scoreItem(DeleteScore), &QAction::triggered, this, [this] { deleteScores(false); });
    connect(scoreItem(DeleteScoreAndRecord), &QAction::triggered, this,
            [this] { deleteScores(true); });
    connect(scoreItem(CopyScores), &QAction::triggered, this,
            [this] { m_services.views->copySelectedScoresToClipboard(); });

    // Qt sends these signals only while the list's context menu policy is Qt::CustomContextMenu.
    connect(c.lvwTafels, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { showTablesPopup(at); });
    connect(c.lvwReceivedData, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { showScorePopup(at); });
    connect(c.lvwReceivedData, &QTreeWidget::itemDoubleClicked, this,
            &ListPopups::openScoreCorrection);
    c.lvwTafels->installEventFilter(this);
    c.lvwReceivedData->installEventFilter(this);
}

QAction* ListPopups::tablesItem(int item) const {
    // value() gives null for a place outside the menu, so a wrong number does not read past the
    // end.
    return m_tables->actions().value(item - 1);
}

QAction* ListPopups::scoreItem(int item) const {
    return m_scores->actions().value(item - 1);
}

void ListPopups::enableTablesItems() {
    // The same menu serves each opening, so what the last one disabled must be enabled again
    // first.
    for (QAction* action : m_tables->actions())
        action->setEnabled(true);
    const int16_t mode = GetProgramMode();
    const bool allTables = m_tablesTabs->currentIndex() == 0;
    // In mode 1 the first tab leaves only AddToClient and SelectAll enabled. On another tab in
    // mode 1, with the server connected, it is the reverse for the first item: AddToClient is off,
    // while RemoveFromClient, both server items and SelectAll stay on.
    if (mode == 1 && allTables) {
        for (const int item : {RemoveFromClient, AddToServer, RemoveFromServer})
            tablesItem(item)->setEnabled(false);
        return;
    }
    tablesItem(AddToClient)->setEnabled(false);
    if (mode == 0)
        tablesItem(RemoveFromClient)->setEnabled(false);
    if (!ProgramStatus.ServerConnected) {
        tablesItem(AddToServer)->setEnabled(false);
        tablesItem(RemoveFromServer)->setEnabled(false);
    }
}

bool ListPopups::showTablesPopup(const QPoint& atList) {
    QTreeWidget* list = m_tablesList;
    if (!list->itemAt(atList))
        return false;
    enableTablesItems();
    // The requested position is in the coordinates of the viewport, as itemAt expects, so the
    // viewport and not the list maps it to the screen. The items are set before this call because
    // popup() shows the menu and returns at once.
    m_tables->popup(list->viewport()->mapToGlobal(atList));
    return true;
}

bool ListPopups::showScorePopup(const QPoint& atList) {
    QTreeWidget* list = m_resultsList;
    if (!list->itemAt(atList))
        return false;
    m_scores->popup(list->viewport()->mapToGlobal(atList));
    return true;
}

void ListPopups::openScoreCorrection() {
    QTreeWidget* list = m_resultsList;
    if (list->topLevelItemCount() == 0)
        return;
    const QTreeWidgetItem* selected = list->currentItem();
    if (!selected)
        return;
    // The result is identified by the number in the first column; text that is not a number gives
    // 0. The current row is the one used, even when several rows are selected.
    m_services.scoreCorrection->showForResult(selected->text(0).toInt(), m_window);
}

void ListPopups::deleteScores(bool eraseRecords) {
    const QString question =
        GetText(eraseRecords ? 1145 : 1007) + QStringLiteral("\r\r") + GetText(1008);
    if (MsgBox(question, PromptButtons::YesNo, PromptIcon::Question, {}, 2) == PromptResult::No)
        return;
    reported([eraseRecords] { DeleteSelectedScores(eraseRecords); });
}

bool ListPopups::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_resultsList) {
        if (event->type() == QEvent::FocusIn)
            m_resultsFocused = true;
        else if (event->type() == QEvent::FocusOut)
            m_resultsFocused = false;
    }
    // The tables list reacts to the press, and the consumed event does not reach the list's own
    // key handling.
    if (watched == m_tablesList && event->type() == QEvent::KeyPress &&
        isCtrlA(static_cast<QKeyEvent*>(event))) {
        m_tablesList->selectAll();
        return true;
    }
    // A release can arrive from either watched list, so the focus flag decides whether the results
    // are meant. A must be released while Ctrl is still held, or the modifiers no longer match.
    if (event->type() == QEvent::KeyRelease && m_resultsFocused &&
        isCtrlA(static_cast<QKeyEvent*>(event))) {
        m_resultsList->selectAll();
        return true;
    }
    return false;
}

} // namespace tally
