/*
 * Sizes labels, list columns and grid columns from the font metrics of the texts they show. A
 * column that follows its contents has a dynamic property on its list holding the width last
 * recorded here; a current width that differs from it means the user has resized the column. So a
 * column's starting width must be set before FollowColumnContents records it, and
 * WidenFollowingColumns records the width again after widening.
 */
#include "common/TextFit.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QTableWidget>
#include <QTreeWidget>
#include <algorithm>

namespace tally {

namespace {

// The style's margins around a cell's text, on both sides, and a pixel over.
int cellMargins(const QWidget* view) {
    return 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1) + 2;
}

// The pixels the list's header text of the column needs, with the header's margins.
int headerPixels(const QTreeWidget* list, int column) {
    const int margins = 2 * list->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, list) + 2;
    const QString header = list->headerItem() ? list->headerItem()->text(column) : QString();
    return WidestTextPixels(list->header()->font(), {header}) + margins;
}

// One property per column: column 2 uses "followsContents2".
QByteArray followKey(int column) {
    return "followsContents" + QByteArray::number(column);
}

// A cell's font: its own where it has one, else the view's.
QFont cellFont(const QVariant& own, const QWidget* view) {
    return own.isValid() ? own.value<QFont>() : view->font();
}

int itemPixels(const QTreeWidget* list, const QTreeWidgetItem* item, int column, int margins) {
    const QString text = item->text(column);
    // An empty cell asks for nothing, not even margins, so it cannot widen a column.
    if (text.isEmpty())
        return 0;
    return QFontMetrics(cellFont(item->data(column, Qt::FontRole), list)).horizontalAdvance(text) +
           margins;
}

} // namespace

int WidestTextPixels(const QFont& font, const QStringList& texts) {
    const QFontMetrics metrics(font);
    int widest = 0;
    for (const QString& text : texts)
        widest = std::max(widest, metrics.horizontalAdvance(text));
    return widest;
}

void FitLabelToTexts(QLabel* label, const QStringList& texts) {
    const int margins = 2 * label->margin() + label->contentsMargins().left() +
                        label->contentsMargins().right() + 2;
    const int width = WidestTextPixels(label->font(), texts) + margins;
    const int height = QFontMetrics(label->font()).height();
    // The maximum with the present size means that repeated calls can enlarge the label but not
    // shrink it.
    label->resize(std::max(label->width(), width), std::max(label->height(), height));
}

void FitColumnToTexts(QTreeWidget* list, int column, const QStringList& texts, bool bold) {
    QFont font = list->font();
    // A list font that is already bold stays bold even when `bold` is false.
    font.setBold(font.bold() || bold);
    list->setColumnWidth(column, std::max(WidestTextPixels(font, texts) + cellMargins(list),
                                          headerPixels(list, column)));
}

void FollowColumnContents(QTreeWidget* list, int column, bool follows) {
    // Setting an invalid QVariant removes a dynamic property, which is how following is switched
    // off.
    list->setProperty(followKey(column).constData(),
                      follows ? QVariant(list->columnWidth(column)) : QVariant());
}

bool FollowsContents(const QTreeWidget* list, int column) {
    const QVariant follows = list->property(followKey(column).constData());
    // With 80 recorded and the column dragged to 120, this gives false. Dragged back to exactly
    // 80, the column follows again.
    return follows.isValid() && list->columnWidth(column) == follows.toInt();
}

void WidenFollowingColumns(QTreeWidget* list, const QTreeWidgetItem* item) {
    const int margins = cellMargins(list);
    for (int column = 0; column < list->columnCount(); ++column) {
        // A hidden column reports width 0, so it could not be compared with its recorded width.
        if (list->isColumnHidden(column) || !FollowsContents(list, column))
            continue;
        const int width = list->columnWidth(column);
        int needed = std::max(width, headerPixels(list, column));
        if (item) {
            needed = std::max(needed, itemPixels(list, item, column, margins));
        } else {
            // Only top-level items are measured; the texts of child items do not count.
            for (int i = 0; i < list->topLevelItemCount(); ++i)
                needed = std::max(needed, itemPixels(list, list->topLevelItem(i), column, margins));
        }
        if (needed != width)
            list->setColumnWidth(column, needed);
        // Must come after setColumnWidth: with the old value left in place, the next call would
        // take this widening for a resize by the user and stop following.
        list->setProperty(followKey(column).constData(), needed);
    }
}

void FitGridColumnToCells(QTableWidget* grid, int column, int minimumPixels) {
    const int margins = cellMargins(grid);
    // Starts from the minimum, not from the present width, so unlike the list columns a grid
    // column can also become narrower here.
    int needed = minimumPixels;
    for (int row = 0; row < grid->rowCount(); ++row) {
        const QTableWidgetItem* cell = grid->item(row, column);
        // item() gives null for a cell that was never filled.
        if (cell && !cell->text().isEmpty())
            needed = std::max(needed, QFontMetrics(cellFont(cell->data(Qt::FontRole), grid))
                                              .horizontalAdvance(cell->text()) +
                                          margins);
    }
    grid->setColumnWidth(column, needed);
}

} // namespace tally
