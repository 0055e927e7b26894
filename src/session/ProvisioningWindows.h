#pragma once

#include "platform/Installable.h"

#include <QString>
#include <QStringList>

namespace tally {

// What loading and assigning tables ask of the windows: the main window's tables list with the
// views that show the session, the wait window and the report window. The shell installs the
// main window's; tests install a scripted one.
class ProvisioningWindows : public Installable<ProvisioningWindows> {
public:
    virtual ~ProvisioningWindows() = default;

    // The keys ("section ID-table") of the selected items of the tables list, in list order.
    virtual QStringList selectedTableKeys() = 0;
    virtual void deselectTable(const QString& key) = 0;
    virtual void selectAllTables() = 0;
    // Brings the list's tab of this computer's tables to the front, which fills the list.
    virtual void showOwnTables() = 0;
    // Fills the list again: every table of the session with `allTables`, else this computer's
    // tables (every table in program mode 0).
    virtual void refillTables(bool allTables) = 0;
    // Reads the received-results list, the two count grids and the players grid again.
    virtual void refreshSessionViews() = 0;
    // Reads only the players grid again: names passed on change nothing else, and a rebuilt
    // results list would lose the director's selection and scroll position.
    virtual void refreshPlayerNamesView() = 0;

    // Shows the wait window with the text (a new text while it is shown), the main window
    // disabled, and lets the window messages that are pending run.
    virtual void showWait(const QString& text) = 0;
    virtual void hideWait() = 0;
    // Shows the text in the report window, modal over the main window.
    virtual void showReport(const QString& text) = 0;
    // The report of work the main loop does on its own (the scoring program's table-update
    // requests), shown without waiting for it to be closed: the base station's traffic goes on.
    // The default shows it as showReport does.
    virtual void postReport(const QString& text) { showReport(text); }

    // Used while none is installed: without a main window, every table that the list would
    // show on this computer's tab counts as selected, and selecting, deselecting and refilling
    // change nothing; the wait and report windows are the common ones.
    static ProvisioningWindows& fallback();
};

// The keys of the tables that the main window's list shows: the Tables rows of existing
// sections by section and table; with `allTables` false outside program mode 0, only the tables
// assigned to this computer (ThisClientID, which must have its Clients row). Database errors
// reach the caller.
QStringList ListedTableKeys(bool allTables);

// The wait window for as long as the guard lives, closed also when an error ends the work.
class WaitWindowShown {
public:
    explicit WaitWindowShown(const QString& text);
    ~WaitWindowShown();
    WaitWindowShown(const WaitWindowShown&) = delete;
    WaitWindowShown& operator=(const WaitWindowShown&) = delete;
};

} // namespace tally
