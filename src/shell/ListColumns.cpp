#include "shell/ListColumns.h"

#include "platform/Twips.h"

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

int ColumnWidthTwips(const QTreeWidget* list, int column) {
    if (list->isColumnHidden(column))
        return 0;
    const int pixels = list->columnWidth(column);
    const QVariant set = list->property(widthProperty(column).constData());
    if (set.isValid() && TwipsToPixels(set.toInt()) == pixels)
        return set.toInt();
    return PixelsToTwips(pixels);
}

} // namespace tally
