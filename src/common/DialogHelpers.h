#pragma once

#include <QColor>
#include <QIcon>
#include <QList>
#include <QString>

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTabBar;
class QTreeWidgetItem;
class QWidget;

namespace tally {

class TmError;

// Small operations on the controls of the program's windows. They keep no state: what they
// change lives in the controls.

// Places a control by its designed measures in twips.
void PlaceTwips(QWidget* control, int left, int top, int width, int height);

// The main window as the shell has handed it over (`StatusWidgets`); null before it is built.
QWidget* FindMainForm();
// True when a loaded window has exactly that name.
bool IsFormLoaded(const QString& name);
// A window that works with the base station itself (firmware, cable, administration): while it
// is open the search for a lost base station would come between it and its station.
void MarkAsBaseStationWindow(QWidget& window);
bool IsBaseStationWindow(const QWidget& window);
// A window that only shows progress or a result (the app upload status): nobody's answer is
// awaited from it, so the main loop's housekeeping goes on while it stands, even after a
// failure keeps it open.
void MarkAsStatusWindow(QWidget& window);
bool IsStatusWindow(const QWidget& window);

// Names a control as the code and the tests find it; gives it back for chaining.
template <typename Control> Control* Named(Control* control, const QString& name) {
    control->setObjectName(name);
    return control;
}

// Sets a label's caption and repaints it at once (progress texts during long work).
void SetLabelCaption(QLabel* label, const QString& text);
void SelectAllText(QLineEdit* textBox);
// Selects the box's whole text whenever it gets the focus, so that typing replaces it.
void SelectAllOnFocus(QLineEdit* textBox);

// Filters one typed character of a number box (a 16-bit character code; 0 discards it).
// Digits and backspace pass; "-" only where negatives are allowed; "," and "." become the
// user's decimal separator unless only whole numbers are allowed, which discards both.
void FilterNumericKey(int& keyCode, bool negativesAllowed, bool wholeNumbersOnly);
// Applies FilterNumericKey to everything typed into a text box.
void InstallNumericKeyFilter(QLineEdit* textBox, bool negativesAllowed, bool wholeNumbersOnly);

void EnableTextBox(QLineEdit* textBox);
// Disables the box, greys its background and empties it unless the text is to be kept.
void DisableTextBox(QLineEdit* textBox, bool keepText);

// Fills the combo with from, from + step, ... up to `to`; each item's data is `itemData`,
// which goes up by one after every item. A step of 0 raises the invalid-argument error.
void FillNumberCombo(int from, int to, int step, QComboBox* combo, int& itemData);
// The index of the first selected option button; 0 when none is.
int GetSelectedOptionIndex(const QList<QRadioButton*>& options);
// Frame i is visible exactly when tab i is the selected tab.
void ShowTabFrame(const QTabBar* tabs, const QList<QWidget*>& frames);
// The frames of a tab strip laid one over the other, the area as large as the largest frame, so
// that the window keeps its size whichever tab is chosen.
QGridLayout* StackTabFrames(const QList<QWidget*>& frames);
// A small round status picture of the colour, outlined a shade darker.
QIcon StatusDot(const QColor& colour);
// Bold flag and text colour of a list row and every one of its cells.
void SetListItemStyle(QTreeWidgetItem* item, const QColor& colour, bool bold);
// With 9 items or more the drop-down list shows them all: (count + 1) x 14 pixels tall.
void SetComboDropDownHeight(int itemCount, QComboBox* combo, QWidget* form);

// The file chosen in the open (or save) dialog; the empty text when the user cancelled or the
// name has no folder part. `filter` is "Description|*.ext|..."; `flags` 2 lets the save dialog
// ask before it replaces a file.
QString ShowFileDialog(const QString& filter, const QString& initialFolder, const QString& fileName,
                       int flags, const QString& title, bool open);

// The print error of a document that did not get printed: a critical box with the error's number
// and description.
void ShowPrintError(const TmError& error);

// Prints a text on the default printer; every failure is reported as the print error.
void PrintTextToPrinter(const QString& text, const QString& fontName, int fontSize, bool bold,
                        bool italic, bool endDocument, bool newPage);

} // namespace tally
