#include "review/AppendingTreeWidget.h"

#include <QScrollBar>

namespace tally {

AppendingTreeWidget::AppendingTreeWidget(QWidget* parent) : QTreeWidget(parent) {
    // Anything but an insertion may move or change the rows in sight.
    QAbstractItemModel* const items = model();
    connect(items, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { changedInSight(); });
    connect(items, &QAbstractItemModel::rowsAboutToBeMoved, this, [this] { changedInSight(); });
    connect(items, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] { changedInSight(); });
    connect(items, &QAbstractItemModel::modelAboutToBeReset, this, [this] { changedInSight(); });
    connect(items, &QAbstractItemModel::columnsAboutToBeInserted, this,
            [this] { changedInSight(); });
    connect(items, &QAbstractItemModel::columnsAboutToBeRemoved, this,
            [this] { changedInSight(); });
    connect(items, &QAbstractItemModel::columnsAboutToBeMoved, this, [this] { changedInSight(); });
}

// The items go after this part of the list: their reset must not reach it.
AppendingTreeWidget::~AppendingTreeWidget() {
    model()->disconnect(this);
}

AppendingTreeWidget::Sight AppendingTreeWidget::sight() const {
    Sight shown;
    shown.vertical = verticalScrollBar()->value();
    shown.horizontal = horizontalScrollBar()->value();
    shown.size = viewport()->size();
    shown.first = indexAt(QPoint(0, 0)).row();
    shown.last = indexAt(QPoint(0, shown.size.height() - 1)).row();
    return shown;
}

void AppendingTreeWidget::rowsInserted(const QModelIndex& parent, int start, int end) {
    if (m_pending == Pending::Nothing) {
        // Runs a layout still due for another reason first; rows reaching into the bottom of the
        // view leave nothing out of sight to append to.
        m_before = sight();
        m_pending = Pending::OutOfSight;
    }
    if (parent.isValid() || m_before.last < 0 || start <= m_before.last)
        changedInSight();
    QTreeWidget::rowsInserted(parent, start, end);
}

void AppendingTreeWidget::doItemsLayout() {
    const bool quiet = m_pending == Pending::OutOfSight && isVisible();
    m_pending = Pending::Nothing;
    if (!quiet) {
        QTreeWidget::doItemsLayout();
        return;
    }
    QWidget* const rows = viewport();
    rows->setAttribute(Qt::WA_UpdatesDisabled, true);
    QTreeWidget::doItemsLayout();
    rows->setAttribute(Qt::WA_UpdatesDisabled, false);
    if (sight() != m_before)
        rows->update();
}

} // namespace tally
