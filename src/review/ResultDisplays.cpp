/*
 * Passes each call from the intake and the shell on to the display it concerns: the results list,
 * the matrix, the count grids or the players grid. Filling and updating the list share one text
 * cache, so unchanged rows are not formatted again. The intake's single results go straight into
 * the list and the matrix, and the next list update puts such rows in their sorted and filtered
 * place.
 */
#include "review/ResultDisplays.h"

#include "review/ScoreClipboard.h"
#include "session/LiveSessionState.h"
#include "session/ReceivedResults.h"

#include <QTreeWidget>

namespace tally {

ResultDisplays::ResultDisplays(const ResultDisplayControls& controls)
    : m_controls(controls), m_matrix(controls.matrix), m_monitors(controls.monitors) {}

void ResultDisplays::fillReceivedDataList() {
    FillReceivedDataList(m_controls.list, &m_listCache);
}

void ResultDisplays::refreshResultDisplays() {
    UpdateReceivedDataList(m_controls.list, &m_listCache);
    m_matrix.refresh();
}

void ResultDisplays::refreshMonitorViews() {
    m_monitors.refresh();
}

void ResultDisplays::updateMonitorViews() {
    m_monitors.update();
}

void ResultDisplays::refreshPlayerNamesView() {
    RefreshPlayerNamesView(m_controls.players);
}

void ResultDisplays::copySelectedScoresToClipboard() {
    CopySelectedScoresToClipboard(m_controls.list.list);
}

void ResultDisplays::addListRow(int32_t id, const ReceivedResult& result) {
    AddReceivedDataListItem(m_controls.list.list, id, RunningSession.SectionTable[result.Section],
                            result, false, result.Erased);
}

void ResultDisplays::removeListRow(int32_t id) {
    m_monitors.resultRemoved(); // the row is gone from the file too
    QTreeWidget* list = m_controls.list.list;
    // An exact match on the ID column keeps 12 from finding 112; deleting the item also takes its
    // row out of the tree.
    const QList<QTreeWidgetItem*> found = list->findItems(QString::number(id), Qt::MatchExactly, 0);
    if (!found.isEmpty())
        delete found.first();
}

// The IDs come in the order the rows are shown.
QStringList ResultDisplays::selectedListRows() const {
    QStringList ids;
    const QTreeWidget* list = m_controls.list.list;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->isSelected())
            ids << list->topLevelItem(i)->text(0);
    return ids;
}

void ResultDisplays::showInMatrix(int32_t id, const ReceivedResult& r) {
    m_matrix.showResult(r.Contract, r.Direction, r.Result, r.Remarks, r.Section.value, r.Table,
                        r.Declarer, r.Board, id, false);
}

void ResultDisplays::clearMatrixCell(SectionId section, int16_t table, int16_t declarer,
                                     int16_t board) {
    // The ID 0 also clears the result ID kept for the cell.
    m_matrix.showResult({}, {}, {}, {}, section.value, table, declarer, board, 0, true);
}

} // namespace tally
