#pragma once

class QTreeWidget;

namespace tally {

// Column widths of a list in twips, as settings and layouts give them. A width of 0 hides the
// column. A width set here reads back exactly as long as the user has not resized the column.
void SetColumnWidthTwips(QTreeWidget* list, int column, int twips);
int ColumnWidthTwips(const QTreeWidget* list, int column);
// A shown column made as wide as its header's caption needs in the font in use, where it is
// narrower; a hidden column stays hidden.
void WidenColumnToHeader(QTreeWidget* list, int column);

} // namespace tally
