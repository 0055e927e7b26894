#pragma once

namespace tally {

class frmMain;

// The main window laid out for the program mode (setting `Programmode`: 0 one computer serves
// every table, any other value each computer its own tables).

// The tables tab strip shows in a network only; the columns and the status panel follow.
void ApplyProgramModeLayout(frmMain& window);
// The tables list shows the Client column (2490 twips) and hides Upload, or the other way
// round (Upload 750 twips).
void SetTableListModeColumns(frmMain& window, bool showClientColumn);
// Status panel 4: "Mode: Club" or "Mode: Tournament" in the current language.
void ShowProgramModeInStatusBar(frmMain& window);

} // namespace tally
