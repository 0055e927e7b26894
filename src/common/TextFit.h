#pragma once

#include <QStringList>

class QFont;
class QLabel;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace tally {

// Measures given in twips fit another font than the one in use. These size a control for the
// widest text it can show, measured in the font it shows it in.

// The pixels that show the widest of the texts whole in the font.
int WidestTextPixels(const QFont& font, const QStringList& texts);
// A label widened and made taller, never smaller than designed, so that the widest of the texts
// shows whole.
void FitLabelToTexts(QLabel* label, const QStringList& texts);
// A list column as wide as its header and the widest of the texts need, with the list's cell
// margins; `bold`: rows of the list may be bold.
void FitColumnToTexts(QTreeWidget* list, int column, const QStringList& texts, bool bold = false);

// A list column that follows its contents (or, `follows` false, no longer does): from now on
// WidenFollowingColumns widens it to its header and its widest value, never narrower than it is;
// once the user has resized it, it keeps the user's width.
void FollowColumnContents(QTreeWidget* list, int column, bool follows = true);
// Whether the list column still follows its contents: it was set to follow them and the user has
// not resized it since. Its width is then the list's doing, not the user's choice.
bool FollowsContents(const QTreeWidget* list, int column);
// Widens the following columns of the list for its header and `item`'s texts, or every item's
// when none is given.
void WidenFollowingColumns(QTreeWidget* list, const QTreeWidgetItem* item = nullptr);

// A grid column (headers as its cells) at least `minimumPixels` wide, and wide enough for the
// widest text among its cells.
void FitGridColumnToCells(QTableWidget* grid, int column, int minimumPixels);

} // namespace tally
