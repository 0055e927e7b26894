/*
 * Sets and reads the column widths of a tree list in twips while the list itself works in whole
 * pixels. The twips last set are kept per column in a dynamic property of the list, so that
 * rounding does not alter a width that is read back.
 */
#include "shell/ListColumns.h"

#include "platform/Twips.h"

#include <QHeaderView>
#include <QStyle>
#include <QTreeWidget>
#include <QVariant>

namespace tally {

namespace {
QByteArray widthProperty(int column) {
    return "twipsWidth" + QByteArray::number(column);
}
} // namespace

void SetColumnWidthTwips(QTreeWidget* list, int column, int twips) {
    list->setProperty(widthProperty(column).constData(), twips);
    list->setColumnHidden(column, twips <= 0);
    if (twips > 0)
        list->setColumnWidth(column, TwipsToPixels(twips));
}

void WidenColumnToHeader(QTreeWidget* list, int column) {
    // A hidden column reports a width of 0 and would otherwise seem too narrow for its caption.
    if (list->isColumnHidden(column))
        return;
    const QHeaderView* header = list->header();
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    const int needed =
        header->fontMetrics().horizontalAdvance(list->headerItem()->text(column)) + 2 * margin;
    if (needed > list->columnWidth(column))
        list->setColumnWidth(column, needed);
}

int ColumnWidthTwips(const QTreeWidget* list, int column) {
    if (list->isColumnHidden(column))
        return 0;
    const int pixels = list->columnWidth(column);
    const QVariant set = list->property(widthProperty(column).constData());
    // At 15 twips to a pixel, 1000 twips lie between 66 and 67 pixels (990 and 1005), so only the
    // stored value can give 1000 back. If the column no longer has the width set, its pixels are
    // converted instead.
    if (set.isValid() && TwipsToPixels(set.toInt()) == pixels)
        return set.toInt();
    return PixelsToTwips(pixels);
}

} // namespace tally
