/*
 * Turns the selected rows of a tree list into comma-separated text and puts it on the clipboard,
 * then reports the number of rows in a message box.
 */
#include "review/ScoreClipboard.h"

#include "common/Texts.h"
#include "platform/PromptService.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTreeWidget>

namespace tally {

QString SelectedScoresText(const QTreeWidget* list, int* count) {
    QList<int> visible;
    // A column dragged to zero width counts as hidden, so the text holds just what the user can
    // see.
    for (int column = 0; column < list->columnCount(); ++column)
        if (!list->isColumnHidden(column) && list->columnWidth(column) > 0)
            visible << column;
    int copied = 0;
    QString text;
    if (!visible.isEmpty()) {
        auto line = [&](auto textOf) {
            QStringList fields;
            for (const int column : visible)
                fields << textOf(column);
            return fields.join(QLatin1Char(',')) + QLatin1Char('\n');
        };
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = list->topLevelItem(i);
            if (!item->isSelected())
                continue;
            // The header line waits for the first selected row, so without a selection the text
            // stays empty and the clipboard keeps its content.
            if (copied == 0)
                text = line([list](int column) { return list->headerItem()->text(column); });
            text += line([item](int column) { return item->text(column); });
            ++copied;
        }
    }
    if (count)
        *count = copied;
    return text;
}

void CopySelectedScoresToClipboard(const QTreeWidget* list) {
    int count = 0;
    const QString text = SelectedScoresText(list, &count);
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
    // Shown even when nothing was copied, with a count of 0.
    MsgBox(QString::number(count) + QLatin1Char(' ') + GetText(1103), PromptButtons::Ok,
           PromptIcon::Information);
}

} // namespace tally
