#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace tally {

// Where and how large windows open. The main window keeps its state and placement in the
// setting "frmSize\<name>" ("state;top;left;width;height" in twips, state 0 normal,
// 1 minimized, 2 maximized). Resizable secondary windows keep only their size, and keep
// their controls anchored to their edges by a one-character layout tag:
//   "1" follows the bottom edge, "2" the right edge, "3" both, "4" grows with the window.

inline const QString kPlacementSection = QStringLiteral("frmSize");
inline const QString kDefaultPlacement = QStringLiteral("2;3300;5685;13905;9630");

// True when the start-minimized switch "/m" is one of the arguments (never a part of one).
bool HasMinimizedSwitch(const QStringList& arguments);

// Applies the stored placement; with "/m" on the program's command line the window opens
// minimized unless the main window has already restored itself after such a start. Failures
// show a message box and leave the window as it is.
void RestoreForm(QWidget* form, bool restoreAfterMinimized = false);
void RestoreForm(QWidget* form, bool restoreAfterMinimized, const QStringList& arguments);
// Stores the placement; a minimized window keeps the position it had before.
void SaveForm(QWidget* form);

// The load step of a resizable window: records the designed layout, applies the stored size
// and gives the window the main window's icon.
void InitResizableForm(QWidget* form);
// Appends "X<left>Y<top>W<width>H<height>" (twips, five digits each) to every non-empty
// control tag and sets the window's tag to "X<width>Y<height>".
void StoreControlLayout(QWidget* form);
// Applies the stored size; a missing or zero width keeps the designed size. A stored
// size that is not a number raises type mismatch.
void RestoreFormSize(QWidget* form);
// Moves and sizes the anchored controls for the window's new size (twips); a window
// smaller than designed is first raised to its designed size.
void ResizeControls(QWidget* form, int heightTwips, int widthTwips);
// Raises the window to the minimum where it is smaller; the sizes in force come back.
void EnforceMinimumFormSize(QWidget* form, int& widthTwips, int& heightTwips, int minWidthTwips,
                            int minHeightTwips);
void SaveFormSize(QWidget* form, int widthTwips, int heightTwips);

// The window's size in twips. Placements are the geometry of the window's inside, without the
// frame: a window is placed before the window system has given it a frame, and what is saved
// opens exactly where it was.
int FormWidthTwips(const QWidget* form);
int FormHeightTwips(const QWidget* form);

} // namespace tally
