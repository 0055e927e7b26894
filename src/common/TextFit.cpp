#include "common/TextFit.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QTreeWidget>
#include <algorithm>

namespace tally {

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
    label->resize(std::max(label->width(), width), std::max(label->height(), height));
}

void FitColumnToTexts(QTreeWidget* list, int column, const QStringList& texts, bool bold) {
    // The style's margins around a cell's text and a header's, on both sides, and a pixel over.
    const QStyle* style = list->style();
    const int cellMargins =
        2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1) + 2;
    const int headerMargins = 2 * style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, list) + 2;
    QFont font = list->font();
    font.setBold(font.bold() || bold);
    const QString header = list->headerItem() ? list->headerItem()->text(column) : QString();
    list->setColumnWidth(
        column, std::max(WidestTextPixels(font, texts) + cellMargins,
                         WidestTextPixels(list->header()->font(), {header}) + headerMargins));
}

} // namespace tally
