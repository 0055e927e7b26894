#pragma once

class QTreeWidget;

#include <QString>

namespace tally {

// The selected rows of the list as comma-separated text: the visible columns' headers, then one
// line per selected row in list order, every line ending with a line feed. Empty when no row is
// selected or no column is visible.
QString SelectedScoresText(const QTreeWidget* list, int* count = nullptr);

// Puts that text on the clipboard (left untouched when empty) and tells how many were copied.
void CopySelectedScoresToClipboard(const QTreeWidget* list);

} // namespace tally
