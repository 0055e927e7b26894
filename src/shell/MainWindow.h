#pragma once

#include "common/MainWindowStatus.h"
#include "shell/MainLoop.h"
#include "shell/ShellServices.h"

#include <QList>
#include <QMainWindow>
#include <array>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabBar;
class QTableWidget;
class QTreeWidget;

namespace tally {

// Where the items of the main window's lists keep their key and their tag (column 0).
inline constexpr int kItemKeyRole = Qt::UserRole;
inline constexpr int kItemTagRole = Qt::UserRole + 1;

class DialogLauncher;
class DirectorCallsPanel;
class FilterSortPanel;
class ListPopups;
class MainMenus;
class MatrixActions;
class MenuActions;
class PaneSplitter;
class PlayerEntry;
class PlayerEntryFollowUps;
class ServerDetection;
class StatusPanelBar;
class SuspiciousContractPanel;

// The controls of the main window, by their names. Tab strips are tab bars whose frames sit in
// the same pane; the frame of tab k + 1 is frame k.
struct MainWindowControls {
    PaneSplitter* VSplitter = nullptr;           // HSplitter | HsplitterRight
    PaneSplitter* HSplitter = nullptr;           // lvwWTCPInfo over HSplitterLeftBottom
    PaneSplitter* HSplitterLeftBottom = nullptr; // the tables over the director calls
    PaneSplitter* HsplitterRight = nullptr;      // the result views over the filter pane

    QTreeWidget* lvwWTCPInfo = nullptr; // server information: 2 columns, 9 rows
    QTabBar* tbsTafels = nullptr;       // all tables, this computer's tables
    QTreeWidget* lvwTafels = nullptr;   // 5 columns
    QLabel* lblTDcall = nullptr;
    QTreeWidget* lvwTDcalls = nullptr; // 4 columns

    QTabBar* tabResults = nullptr;          // 5 tabs
    QList<QWidget*> fraTabs;                // 0 to 4
    QTreeWidget* lvwReceivedData = nullptr; // the columns of common/ResultColumns.h
    std::array<QTableWidget*, 2> fleMonitor{};
    QTableWidget* fleMatrix = nullptr;
    QTableWidget* flePlayers = nullptr;
    QWidget* fraLabelSuspiciousContract = nullptr;
    QLabel* lblSuspiciousContractFound = nullptr;

    QTabBar* tbsFilterSort = nullptr;       // 3 tabs
    QList<QWidget*> fraFilterSort;          // 0 filter, 1 sort, 2 suspicious contracts
    std::array<QComboBox*, 4> cboFilter{};  // 7 entries
    std::array<QComboBox*, 4> cboCompare{}; // 5 entries
    std::array<QLineEdit*, 4> txtValue1{};
    std::array<QLabel*, 4> lblAnd{};
    std::array<QLineEdit*, 4> txtValue2{};
    QCheckBox* chkFilterSuspiciousContractsOnly = nullptr;
    QPushButton* cmdApplyFilter = nullptr;
    QPushButton* cmdResetFilter = nullptr;
    std::array<QComboBox*, 4> cboSort{};    // 11 entries
    std::array<QComboBox*, 4> cboAscDesc{}; // 2 entries
    QPushButton* cmdSort = nullptr;
    QPushButton* cmdResetSort = nullptr;
    std::array<QGroupBox*, 2> fraSuspiciousContract{};
    std::array<QCheckBox*, 2> chkSuspiciousContract{};
    std::array<QLabel*, 5> lblSuspiciousContracts{};
    std::array<QLineEdit*, 3> txtSuspiciousContracts{};
    QCheckBox* chkAutoCheckSuspiciousContracts = nullptr;
    QPushButton* cmdRunCheckSuspiciousContracts = nullptr;

    StatusPanelBar* StatusBar1 = nullptr; // 7 panels
    QProgressBar* ProgressBar1 = nullptr;
};

// The main window: the four panes and their splitters, the lists, grids and filter controls,
// the status bar, the menus and popups. Its start-up, detection, main loop, command line and
// shut-down are their own classes that act on it.
class frmMain : public QMainWindow, private LoopHost {
    Q_OBJECT
public:
    explicit frmMain(QWidget* parent = nullptr);
    ~frmMain() override;

    const MainWindowControls& controls() const { return m_controls; }
    // The services the window and its parts call; start-up sets the program's. Until then the
    // menus open their dialogs through the program's own launcher and every other service is
    // its fallback.
    ShellServices& services() { return m_services; }
    const ShellServices& services() const { return m_services; }
    MainMenus& menus() const { return *m_menus; }
    // The item of a menu group ("mnuFile", 0); nullptr when there is none.
    QAction* menuItem(const QString& group, int index) const;

    // The handlers of the result views, the lists and the director-call pane.
    FilterSortPanel& filterSort() const { return *m_filterSort; }
    SuspiciousContractPanel& suspiciousContracts() const { return *m_suspicious; }
    PlayerEntry& playerEntry() const { return *m_playerEntry; }
    MatrixActions& matrixActions() const { return *m_matrixActions; }
    ListPopups& popups() const { return *m_popups; }
    DirectorCallsPanel& directorCalls() const { return *m_directorCalls; }

    // The status widgets the work below the shell writes into, installed while the window
    // lives: its own status bar and progress bar, and the splash window's search line once the
    // start-up hands it over.
    StatusWidgetSet& statusWidgets() { return m_statusWidgets; }

    MainLoop& loop() { return *m_loop; }
    ServerDetection& detection() { return *m_detection; }

    // No window other than this one is loaded, hidden ones included: dialogs, and the program's
    // own windows (the splash, wait and status windows). Message boxes that nothing waits for
    // (not modal) do not count.
    bool onlyMainWindowOpen() const override;
    bool baseStationWindowOpen() const override;

    // The status pictures of the tables list: 1 logged on, 2 logged off; none for others.
    QIcon statusPicture(int logState) const;

    // Selects a tab (counted from 1) and runs its click handling, also when it was selected.
    void selectTablesTab(int tab);
    void selectResultTab(int tab);
    void selectFilterSortTab(int tab);

    // Lays the result pane out for a result tab: the filter pane opens at the remembered
    // height for the results (1) and the matrix (4), and closes for the other tabs. The split
    // is remembered when asked and while the results tab was the last one arranged.
    void ArrangeResultTab(int tab, bool rememberSplit);

    // SIGINT or SIGTERM asked the program to end: the window closes as File > Exit closes it,
    // without the question (nobody may be there to answer it), and the process ends with the
    // status a shell expects of a program ended by `signal`. A close refused because a timer
    // tick runs is tried again shortly after.
    void closeOnSignal(int signal);

    // Public fields of the window.
    bool FirstActivationPending = false; // from the end of the load to the first show
    bool ClosingAutomatically = false;   // the main loop closes the window: nothing is asked
    int ExitStatus = 0;                  // the process's status once the window has closed
    bool booRestoreAfterMinimized = false;
    bool foundTransmitter = false; // the pager transmitter answered
    int LastResultTab = 0;
    int SavedResultSplit = 0;

protected:
    // The first show starts the command line, once, after the window is on the screen.
    void showEvent(QShowEvent* event) override;
    // Closing the window ends the program, unless the close is refused (see PrepareToClose).
    void closeEvent(QCloseEvent* event) override;

signals:
    // The window was shown for the first time since its load.
    void firstActivation();
    // Emitted by the tables tab strip's click handling, with true for tab 1.
    void tablesTabClicked(bool allTables);

private:
    // What the main loop asks of the window.
    void detectServer(bool showProgressOnSplash) override;
    void showBatteryLevel() override;
    void closeByItself() override;

    void build();
    QWidget* buildTablesPane();
    QWidget* buildDirectorCallsPane();
    QWidget* buildResultsPane();
    QWidget* buildFilterPane();
    QWidget* buildFilterFrame();
    QWidget* buildSortFrame();
    QWidget* buildSuspiciousFrame();
    void tabResultsClicked();
    void tbsFilterSortClicked();

    MainWindowControls m_controls;
    ShellServices m_services;
    StatusWidgetSet m_statusWidgets;
    const StatusWidgets::ScopedInstall m_statusWidgetsInstalled{m_statusWidgets};
    std::unique_ptr<DialogLauncher> m_launcher;
    std::unique_ptr<MainMenus> m_menus;
    std::unique_ptr<MainLoop> m_loop;
    std::unique_ptr<ServerDetection> m_detection;
    std::unique_ptr<MenuActions> m_actions;
    QList<QIcon> m_statusPictures;
    // They filter the controls' events, so they go before the controls do.
    std::unique_ptr<FilterSortPanel> m_filterSort;
    std::unique_ptr<SuspiciousContractPanel> m_suspicious;
    std::unique_ptr<PlayerEntryFollowUps> m_playerEntryFollowUps;
    std::unique_ptr<PlayerEntry> m_playerEntry;
    std::unique_ptr<MatrixActions> m_matrixActions;
    std::unique_ptr<ListPopups> m_popups;
    std::unique_ptr<DirectorCallsPanel> m_directorCalls;
    // A close is kept for the end of a long step; the program log has said so.
    bool m_closeKept = false;
};

} // namespace tally
