#pragma once

#include "pager/KeptDirectorCalls.h"
#include "session/IntakeViews.h"
#include "session/ProvisioningWindows.h"
#include "session/provisioning/TableUpdateRequests.h"

#include <QPointer>
#include <QString>

namespace tally {

class frmMain;
struct SessionOpenHooks;

// The main window's two looks, with a session open and without one: the menus that need a
// session, the caption, the tables tab strip, and the first filling or the clearing of the
// lists and grids. `sessionName` is the path of the file opened (unused when closing).
void SetSessionMenuState(frmMain& window, bool open, const QString& sessionName);

// Fills the tables list: every table of the session (`allTables`), or in a network only the
// tables this computer serves. Database errors reach the caller.
void FillTablesList(frmMain& window, bool allTables);

// The columns of the received-results list at their stored widths (hidden ones 0 wide), and
// the widths of the shown ones stored again.
void ApplyResultColumnWidths(frmMain& window);
void SaveResultColumnWidths(frmMain& window);

// The result filter, sort and suspicious-contract controls switched on with their settings, or
// off with every field and key back at entry 0.
void EnableResultFilterControls(frmMain& window, bool enable);
// Session > Upload session to app is enabled exactly while app publication is on.
void EnableAppUploadMenu(frmMain& window);

// The main window's tables list, and the tables window while it is open over the main window,
// as the result intake marks the log state of a table in them.
class MainWindowTablesList final : public TablesListViews {
public:
    explicit MainWindowTablesList(frmMain& window);
    int mainListItem(const TableKey<SectionId>& key) const override;
    int tablesWindowItem(const TableKey<SectionCode>& key) const override;
    void showMainListLogState(int item, int16_t state) override;
    void showTablesWindowLogState(int item, int16_t state) override;

private:
    QPointer<frmMain> m_window;
};

// The main window as the scoring program's table-update requests use it.
class MainWindowTableUpdates final : public TableUpdateViews {
public:
    explicit MainWindowTableUpdates(frmMain& window);
    void removeTableItem(const TableKey<SectionId>& key) override;
    void showClientTablesTab() override;
    void rebuildResultsMatrix() override;
    bool restoreIfMinimised() override;
    void minimise() override;

private:
    QPointer<frmMain> m_window;
};

// The main window's director-call list: the newest call on top, bold and red. With a store,
// each call added is kept there for its session.
class MainWindowDirectorCalls final : public DirectorCallList {
public:
    explicit MainWindowDirectorCalls(frmMain& window, KeptDirectorCalls* kept = nullptr);
    void addCallOnTop(const QString& sectionLetter, int16_t table, int16_t round,
                      const QString& time) override;
    void addCallOfRecord(const QString& sectionLetter, int16_t table, int16_t round,
                         const QString& time, const QString& recordKey) override;
    // The calls kept for the open session that the list does not show yet, below the newer
    // ones, as they were added; gives how many.
    qsizetype showKeptCalls();

private:
    void insertOnTop(const KeptCall& call);

    QPointer<frmMain> m_window;
    KeptDirectorCalls* const m_kept;
};

// The main window as loading and assigning tables use it: the selection of its tables list, its
// tabs and views; the wait and report windows over it.
class MainWindowProvisioning final : public ProvisioningWindows {
public:
    explicit MainWindowProvisioning(frmMain& window);
    QStringList selectedTableKeys() override;
    void deselectTable(const QString& key) override;
    void selectAllTables() override;
    void showOwnTables() override;
    void refillTables(bool allTables) override;
    void refreshSessionViews() override;
    void refreshPlayerNamesView() override;
    void showWait(const QString& text) override;
    void hideWait() override;
    void showReport(const QString& text) override;
    void postReport(const QString& text) override;

private:
    QPointer<frmMain> m_window;
};

// Fills the hooks of opening and closing the session database that the main window answers,
// or passes on to the views, the result intake and the app publication.
void InstallMainWindowHooks(SessionOpenHooks& hooks, frmMain& window);
// The program's hooks and services: the session provisioning's, the hand records' and the
// main window's.
void InstallSessionOpenHooks(SessionOpenHooks& hooks, frmMain& window);

} // namespace tally
