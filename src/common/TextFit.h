#pragma once

#include <QStringList>

class QFont;
class QLabel;
class QTreeWidget;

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

} // namespace tally
