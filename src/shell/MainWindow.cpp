/*
 * Builds the main window's panes, tabs and status bar, creates the parts that work on them and
 * decides when the window may close. The constructor calls build() first, because the panels and
 * menus created after it take the finished controls or the window. A tab chosen by the user
 * arrives through currentChanged, one chosen by the program through selectTab(), which mutes that
 * signal; both lead to the same handling. Closing goes through closeEvent(), which puts it off
 * during a long step, lets PrepareToClose() refuse it and otherwise ends the program with
 * ExitStatus.
 */
#include "shell/MainWindow.h"

#include "common/DialogHelpers.h"
#include "common/Log.h"
#include "common/MainWindowStatus.h"
#include "common/ResultColumns.h"
#include "common/WrappedLabel.h"
#include "platform/Error.h"
#include "platform/FormRegistry.h"
#include "platform/LongStep.h"
#include "platform/PostedMessages.h"
#include "platform/ProgramExit.h"
#include "platform/TerminationSignals.h"
#include "review/AppendingTreeWidget.h"
#include "shell/DialogLauncher.h"
#include "shell/DirectorCallsPanel.h"
#include "shell/FilterSortPanel.h"
#include "shell/ListPopups.h"
#include "shell/MainMenus.h"
#include "shell/MatrixActions.h"
#include "shell/MenuActions.h"
#include "shell/PaneSplitter.h"
#include "shell/ServerDetection.h"
#include "shell/SessionWindowState.h"
#include "shell/ShellPlayerEntryFollowUps.h"
#include "shell/ShutDown.h"
#include "shell/SuspiciousContractPanel.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <utility>

namespace tally {

namespace {

// The parent may be null, as for the three filter frames; the caller then has to give the widget a
// parent later.
template <typename Widget> Widget* named(QWidget* parent, const QString& name) {
    return Named(new Widget(parent), name);
}

// Members of a control array are named "<name>_<index>".
QString member(const char* name, int index) {
    return QLatin1String(name) + QLatin1Char('_') + QString::number(index);
}

// The list type can be replaced by a subclass, as for lvwReceivedData, while callers still get a
// plain QTreeWidget. Uniform row heights spare Qt measuring each row, so the rows must stay
// equally high. The minimum section size of 0 lets a column shrink to nothing.
template <typename List = QTreeWidget>
QTreeWidget* reportList(QWidget* parent, const QString& name, int columns) {
    auto* list = named<List>(parent, name);
    list->setColumnCount(columns);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->header()->setStretchLastSection(false);
    list->header()->setMinimumSectionSize(0);
    return list;
}

// The tabs are created without captions. Adding the first one makes it current and emits
// currentChanged, so the callers connect their handlers only after this returns.
QTabBar* tabStrip(QWidget* parent, const QString& name, int tabs) {
    auto* strip = named<QTabBar>(parent, name);
    for (int i = 0; i < tabs; ++i)
        strip->addTab(QString());
    return strip;
}

QComboBox* comboWithEntries(QWidget* parent, const QString& name, int entries) {
    auto* combo = named<QComboBox>(parent, name);
    // Its entries are renamed with each change of language: its width follows them.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Empty entries fix the number and the indexes of the choices before there are any texts, so
    // that a later renaming can address them by index.
    for (int i = 0; i < entries; ++i)
        combo->addItem(QString());
    return combo;
}

// Runs the selection of a tab and its click handling once, whether or not the tab changes.
void selectTab(QTabBar* strip, int tab, const std::function<void()>& clicked) {
    {
        // Without the blocker a real change of tab would run the handling twice, through
        // currentChanged and through the call below, and an unchanged tab would run it once. Tabs
        // count from 1 here and from 0 in Qt: tab 1 is index 0. The block ends before clicked(),
        // so signals work again while it runs.
        const QSignalBlocker quiet(strip);
        strip->setCurrentIndex(tab - 1);
    }
    clicked();
}

} // namespace

// The order of creation matters. build() fills m_controls, whose flePlayers and fleMatrix are
// handed on below; the follow-ups must exist before PlayerEntry takes a reference to them, and the
// loop before the detection does.
frmMain::frmMain(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("frmMain"));
    m_statusPictures = {StatusDot(QColor(0, 160, 0)), StatusDot(QColor(220, 0, 0))};
    m_launcher = std::make_unique<ProgramDialogLauncher>(m_services);
    m_services.launcher.set(m_launcher.get());
    build();
    m_filterSort = std::make_unique<FilterSortPanel>(m_controls, m_services);
    m_suspicious = std::make_unique<SuspiciousContractPanel>(m_controls, m_services);
    m_playerEntryFollowUps = std::make_unique<ShellPlayerEntryFollowUps>(m_services);
    m_playerEntry = std::make_unique<PlayerEntry>(m_controls.flePlayers, *m_playerEntryFollowUps);
    m_matrixActions = std::make_unique<MatrixActions>(m_controls.fleMatrix, this, m_services);
    m_menus = std::make_unique<MainMenus>(*this);
    m_popups = std::make_unique<ListPopups>(*this);
    m_directorCalls = std::make_unique<DirectorCallsPanel>(*this);
    m_loop = std::make_unique<MainLoop>(static_cast<LoopHost&>(*this), m_services);
    m_detection = std::make_unique<ServerDetection>(*this, *m_loop);
    m_actions = std::make_unique<MenuActions>(*this);
    // The error is caught inside the slot, because an exception must not travel back through Qt's
    // signal delivery and event loop.
    connect(this, &frmMain::tablesTabClicked, this, [this](bool allTables) {
        try {
            FillTablesList(*this, allTables);
        } catch (const TmError& error) {
            ShowErrorMessage(error, objectName());
        }
    });
}

// Defined here, where the parts held by std::unique_ptr are complete types, as their deletion
// requires.
frmMain::~frmMain() = default;

QAction* frmMain::menuItem(const QString& group, int index) const {
    return m_menus->item(group, index);
}

// States count from 1: state 1 gives the green dot at index 0, state 2 the red one at index 1. A
// state outside that range, such as 0 or 3, gives an empty icon instead of reading past the list.
QIcon frmMain::statusPicture(int logState) const {
    return logState >= 1 && logState <= m_statusPictures.size() ? m_statusPictures[logState - 1]
                                                                : QIcon();
}

bool frmMain::onlyMainWindowOpen() const {
    if (FormRegistry::anyOtherOpen(this))
        return false;
    // Besides the registered forms, dialogs and widgets named "frm..." count as open windows.
    // Visibility is not tested, so a hidden dialog counts too. The exceptions must come before the
    // final test, since a message box is itself a QDialog and would be counted there.
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    return std::none_of(windows.begin(), windows.end(), [this](const QWidget* window) {
        // A message box that is not modal waits for nobody: the reading and the search for a
        // base station that went away go on while it is open.
        if (qobject_cast<const QMessageBox*>(window) && !window->isModal())
            return false;
        // Nor does a window that only shows progress or a result.
        if (IsStatusWindow(*window))
            return false;
        return window != this && (qobject_cast<const QDialog*>(window) ||
                                  window->objectName().startsWith(QLatin1String("frm")));
    });
}

// Unlike onlyMainWindowOpen(), this looks at visible windows only. A message box counts just when
// it is modal, as then it holds up the user until it is answered.
bool frmMain::baseStationWindowOpen() const {
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(), [](const QWidget* window) {
        return window->isVisible() &&
               (IsBaseStationWindow(*window) ||
                (qobject_cast<const QMessageBox*>(window) && window->isModal()));
    });
}

void frmMain::detectServer(bool showProgressOnSplash) {
    m_detection->DetectServer(showProgressOnSplash);
}

void frmMain::showBatteryLevel() {
    ShowBatteryRow(*this);
}

void frmMain::closeByItself() {
    // Set before close(), which runs closeEvent() before it returns, so the flag is already up
    // when PrepareToClose() is called.
    ClosingAutomatically = true;
    close();
}

void frmMain::closeOnSignal(int signal) {
    // closeEvent() passes this status on when the program ends. It is stored in the window, so a
    // close that is put off or tried again still ends with the status of the signal.
    ExitStatus = TerminationSignals::exitStatusFor(signal);
    ClosingAutomatically = true;
    // A close kept for the end of a long step runs by itself; any other refusal is tried again.
    if (!close() && !LongStep::underWay()) {
        constexpr int kRetryMs = 100;
        // Reached when PrepareToClose() refused the close. The timer belongs to the window, so no
        // further attempt is made once the window is gone. During a long step no timer is started,
        // because closeEvent() has already left a close to be run afterwards, and a second one
        // would compete with it.
        QTimer::singleShot(kRetryMs, this, [this, signal] { closeOnSignal(signal); });
    }
}

void frmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Once the window is on the screen: a box posted before it lies above it.
    QTimer::singleShot(0, this, [this] { PostedMessages::current().standAbove(this); });
    // A window can be shown more than once, after being hidden for instance, but firstActivation
    // is emitted for the first showing only. The flag falls before the timer is started, and the
    // signal goes out from the event loop, after this event has been handled.
    if (!FirstActivationPending)
        return;
    FirstActivationPending = false;
    QTimer::singleShot(0, this, [this] { emit firstActivation(); });
}

void frmMain::closeEvent(QCloseEvent* event) {
    // The program never ends inside a step of its own (an analysis with the rest of the command
    // line behind it): the close is kept and asked again, once, when the step has ended.
    if (LongStep::underWay()) {
        event->ignore();
        // The window may be destroyed before the step ends, so the callback holds a QPointer and
        // does nothing once that is null. Its close() comes back through this function and is
        // judged afresh.
        LongStep::closeAfterSteps(QStringLiteral("close the main window"),
                                  [window = QPointer<frmMain>(this)] {
                                      if (window)
                                          window->close();
                                  });
        const QString step = LongStep::current();
        // Further close attempts during the same wait are not logged again, since the exchange
        // leaves m_closeKept true. A step without a name writes nothing and leaves the flag as it
        // was.
        if (!step.isEmpty() && !std::exchange(m_closeKept, true))
            WriteProgramLog(QStringLiteral("The program closes when ") + step +
                            QStringLiteral(" has ended"));
        return;
    }
    // The wait is over: a later close that has to be kept is logged anew.
    m_closeKept = false;
    if (!PrepareToClose(*this)) {
        event->ignore();
        return;
    }
    // Reached only when no step is under way and PrepareToClose() has agreed.
    event->accept();
    ProgramExit::end(ExitStatus);
}

void frmMain::build() {
    MainWindowControls& c = m_controls;
    // Qt's orientation is the direction in which the panes follow one another, the names here go
    // by the divider: VSplitter has Qt::Horizontal and sets its two halves side by side, HSplitter
    // and the others stack theirs. The left half holds the information list above the tables and
    // the director calls, the right half the results above the filters.
    c.VSplitter = new PaneSplitter(Qt::Horizontal, QStringLiteral("VSplitter"), this);
    c.HSplitter = new PaneSplitter(Qt::Vertical, QStringLiteral("HSplitter"), c.VSplitter);
    c.HsplitterRight =
        new PaneSplitter(Qt::Vertical, QStringLiteral("HsplitterRight"), c.VSplitter);
    c.VSplitter->addWidget(c.HSplitter);
    c.VSplitter->addWidget(c.HsplitterRight);

    c.lvwWTCPInfo = reportList(c.HSplitter, QStringLiteral("lvwWTCPInfo"), 2);
    c.HSplitterLeftBottom =
        new PaneSplitter(Qt::Vertical, QStringLiteral("HSplitterLeftBottom"), c.HSplitter);
    c.HSplitter->addWidget(c.lvwWTCPInfo);
    c.HSplitter->addWidget(c.HSplitterLeftBottom);
    // The pane builders return widgets without a parent; adding them to a splitter gives them one.
    // The results pane comes before the filter pane, so the results tab handler must not run until
    // both exist.
    c.HSplitterLeftBottom->addWidget(buildTablesPane());
    c.HSplitterLeftBottom->addWidget(buildDirectorCallsPane());
    c.HsplitterRight->addWidget(buildResultsPane());
    c.HsplitterRight->addWidget(buildFilterPane());
    setCentralWidget(c.VSplitter);
    // The designed positions; the start-up restores the stored ones.
    c.VSplitter->setPosition(25);
    c.HSplitter->setPosition(26);
    c.HSplitterLeftBottom->setPosition(85);
    c.HsplitterRight->setPosition(80);
    // The user moved the divider of the result pane: it is remembered for the results tab.
    connect(c.HsplitterRight, &PaneSplitter::positionMoved, this,
            [this] { ArrangeResultTab(m_controls.tabResults->currentIndex() + 1, false); });

    c.StatusBar1 = new StatusPanelBar(this, 7);
    setStatusBar(c.StatusBar1);
    c.ProgressBar1 = named<QProgressBar>(c.StatusBar1, QStringLiteral("ProgressBar1"));
    c.ProgressBar1->hide();
    // Handed over only now that both widgets exist.
    m_statusWidgets.setMainWindowWidgets(c.StatusBar1, c.ProgressBar1);
    m_statusWidgets.setMainWindow(this);

    // Large enough for the panes' texts, within a 1280 x 1024 screen with its window frame; a
    // smaller screen (a laptop's) bounds it to its free area, a title bar's height spared, since
    // without a window manager nothing else keeps the window on the screen.
    constexpr QSize kDesignedSize(1240, 940);
    constexpr int kTitleBarRoom = 40;
    // On a free area of 1366 x 768 the room is 1366 x 728 and the window opens at 1240 x 728; on
    // 1280 x 1024 the room is 1280 x 984 and the designed size fits unchanged.
    const QSize room = screen()->availableGeometry().size() - QSize(0, kTitleBarRoom);
    resize(kDesignedSize.boundedTo(room));
}

QWidget* frmMain::buildTablesPane() {
    MainWindowControls& c = m_controls;
    auto* pane = new QWidget;
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    c.tbsTafels = tabStrip(pane, QStringLiteral("tbsTafels"), 2);
    c.lvwTafels = reportList(pane, QStringLiteral("lvwTafels"), 5);
    c.lvwTafels->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // With this policy the list opens no menu of its own but emits customContextMenuRequested,
    // which leaves the choice of the popup to whoever is connected.
    c.lvwTafels->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(c.tbsTafels);
    layout->addWidget(c.lvwTafels);
    // The first tab stands for all tables, so index 0 emits true. selectTablesTab() emits the same
    // signal for its tab 1, and the two must agree.
    connect(c.tbsTafels, &QTabBar::currentChanged, this,
            [this](int index) { emit tablesTabClicked(index == 0); });
    return pane;
}

QWidget* frmMain::buildDirectorCallsPane() {
    MainWindowControls& c = m_controls;
    auto* pane = new QWidget;
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    c.lblTDcall = named<QLabel>(pane, QStringLiteral("lblTDcall"));
    c.lvwTDcalls = reportList(pane, QStringLiteral("lvwTDcalls"), 4);
    layout->addWidget(c.lblTDcall);
    layout->addWidget(c.lvwTDcalls);
    return pane;
}

QWidget* frmMain::buildResultsPane() {
    MainWindowControls& c = m_controls;
    auto* pane = new QWidget;
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* tabRow = new QHBoxLayout;
    c.tabResults = tabStrip(pane, QStringLiteral("tabResults"), 5);
    c.fraLabelSuspiciousContract =
        named<QFrame>(pane, QStringLiteral("fraLabelSuspiciousContract"));
    auto* noticeLayout = new QHBoxLayout(c.fraLabelSuspiciousContract);
    noticeLayout->setContentsMargins(4, 0, 4, 0);
    c.lblSuspiciousContractFound =
        named<QLabel>(c.fraLabelSuspiciousContract, QStringLiteral("lblSuspiciousContractFound"));
    c.lblSuspiciousContractFound->setStyleSheet(QStringLiteral("color: red"));
    noticeLayout->addWidget(c.lblSuspiciousContractFound);
    // The notice sits beside the tabs and stays hidden until there is something to report; a
    // hidden widget takes no room in the row.
    c.fraLabelSuspiciousContract->hide();
    tabRow->addWidget(c.tabResults);
    tabRow->addWidget(c.fraLabelSuspiciousContract);
    tabRow->addStretch();
    layout->addLayout(tabRow);

    // All five frames lie in one column and ShowTabFrame() picks the one to be seen. Their order
    // in fraTabs must therefore be that of the tabs.
    for (int k = 0; k < 5; ++k) {
        auto* frame = named<QFrame>(pane, member("fraTabs", k));
        auto* frameLayout = new QVBoxLayout(frame);
        frameLayout->setContentsMargins(0, 0, 0, 0);
        c.fraTabs << frame;
        layout->addWidget(frame);
    }
    c.lvwReceivedData = reportList<AppendingTreeWidget>(
        c.fraTabs[0], QStringLiteral("lvwReceivedData"), kResultColumns);
    c.lvwReceivedData->setSelectionMode(QAbstractItemView::ExtendedSelection);
    c.lvwReceivedData->setContextMenuPolicy(Qt::CustomContextMenu);
    for (int k = 0; k < 2; ++k)
        c.fleMonitor[k] = named<QTableWidget>(c.fraTabs[k + 1], member("fleMonitor", k));
    c.fleMatrix = named<QTableWidget>(c.fraTabs[3], QStringLiteral("fleMatrix"));
    c.flePlayers = named<QTableWidget>(c.fraTabs[4], QStringLiteral("flePlayers"));
    // The position in this list is the tab's index: received data, the two monitors, matrix,
    // players. ArrangeResultTab() counts from 1, so its tab 4 is the matrix.
    const QList<QWidget*> views = {c.lvwReceivedData, c.fleMonitor[0], c.fleMonitor[1], c.fleMatrix,
                                   c.flePlayers};
    for (int k = 0; k < 5; ++k)
        c.fraTabs[k]->layout()->addWidget(views[k]);
    for (QTableWidget* grid : {c.fleMonitor[0], c.fleMonitor[1], c.fleMatrix, c.flePlayers}) {
        // Qt's own cell editors are switched off: a click or a key press in a grid does not open
        // one.
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        grid->horizontalHeader()->hide();
        grid->verticalHeader()->hide();
    }
    c.fleMatrix->setRowCount(2);
    c.fleMatrix->setColumnCount(2);
    // Shows the first tab's frame directly. The handler connected below would also arrange the
    // splitter and reach for tbsFilterSort, which buildFilterPane() has yet to create.
    ShowTabFrame(c.tabResults, c.fraTabs);
    connect(c.tabResults, &QTabBar::currentChanged, this, &frmMain::tabResultsClicked);
    return pane;
}

QWidget* frmMain::buildFilterPane() {
    MainWindowControls& c = m_controls;
    auto* pane = new QWidget;
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    c.tbsFilterSort = tabStrip(pane, QStringLiteral("tbsFilterSort"), 3);
    layout->addWidget(c.tbsFilterSort);
    // The list is evaluated from left to right, and its order becomes the order of fraFilterSort,
    // which has to match the three tabs. The frames come without a parent and get the pane here.
    for (QWidget* frame : {buildFilterFrame(), buildSortFrame(), buildSuspiciousFrame()}) {
        frame->setParent(pane);
        c.fraFilterSort << frame;
        layout->addWidget(frame);
    }
    layout->addStretch();
    ShowTabFrame(c.tbsFilterSort, c.fraFilterSort);
    connect(c.tbsFilterSort, &QTabBar::currentChanged, this, &frmMain::tbsFilterSortClicked);
    return pane;
}

QWidget* frmMain::buildFilterFrame() {
    MainWindowControls& c = m_controls;
    auto* frame = named<QFrame>(nullptr, member("fraFilterSort", 0));
    auto* grid = new QGridLayout(frame);
    // One row for each of the four conditions: field, comparison, first value, the word between,
    // second value. The index i joins the five controls of a row, in the arrays as well as in the
    // grid.
    for (int i = 0; i < 4; ++i) {
        c.cboFilter[i] = comboWithEntries(frame, member("cboFilter", i), 7);
        c.cboCompare[i] = comboWithEntries(frame, member("cboCompare", i), 5);
        c.txtValue1[i] = named<QLineEdit>(frame, member("txtValue1", i));
        c.lblAnd[i] = named<QLabel>(frame, member("lblAnd", i));
        c.txtValue2[i] = named<QLineEdit>(frame, member("txtValue2", i));
        // Entry 0 of the field shows none of the row's other controls.
        for (QWidget* hidden : std::initializer_list<QWidget*>{c.cboCompare[i], c.txtValue1[i],
                                                               c.lblAnd[i], c.txtValue2[i]})
            hidden->hide();
        grid->addWidget(c.cboFilter[i], i, 0);
        grid->addWidget(c.cboCompare[i], i, 1);
        grid->addWidget(c.txtValue1[i], i, 2);
        grid->addWidget(c.lblAnd[i], i, 3);
        grid->addWidget(c.txtValue2[i], i, 4);
    }
    c.chkFilterSuspiciousContractsOnly =
        named<QCheckBox>(frame, QStringLiteral("chkFilterSuspiciousContractsOnly"));
    c.cmdApplyFilter = named<QPushButton>(frame, QStringLiteral("cmdApplyFilter"));
    c.cmdResetFilter = named<QPushButton>(frame, QStringLiteral("cmdResetFilter"));
    grid->addWidget(c.chkFilterSuspiciousContractsOnly, 4, 0, 1, 3);
    grid->addWidget(c.cmdApplyFilter, 0, 5);
    grid->addWidget(c.cmdResetFilter, 1, 5);
    // The empty column 6 takes up the spare width, so the controls keep together at the left when
    // the window grows.
    grid->setColumnStretch(6, 1);
    return frame;
}

QWidget* frmMain::buildSortFrame() {
    MainWindowControls& c = m_controls;
    auto* frame = named<QFrame>(nullptr, member("fraFilterSort", 1));
    auto* grid = new QGridLayout(frame);
    for (int i = 0; i < 4; ++i) {
        c.cboSort[i] = comboWithEntries(frame, member("cboSort", i), 11);
        c.cboAscDesc[i] = comboWithEntries(frame, member("cboAscDesc", i), 2);
        // The direction stays hidden at first, as the comparison controls do in the filter frame,
        // since no sort field has been chosen in the row yet.
        c.cboAscDesc[i]->hide();
        grid->addWidget(c.cboSort[i], i, 0);
        grid->addWidget(c.cboAscDesc[i], i, 1);
    }
    c.cmdSort = named<QPushButton>(frame, QStringLiteral("cmdSort"));
    c.cmdResetSort = named<QPushButton>(frame, QStringLiteral("cmdResetSort"));
    grid->addWidget(c.cmdSort, 0, 2);
    grid->addWidget(c.cmdResetSort, 1, 2);
    grid->setColumnStretch(3, 1);
    return frame;
}

QWidget* frmMain::buildSuspiciousFrame() {
    MainWindowControls& c = m_controls;
    auto* frame = named<QFrame>(nullptr, member("fraFilterSort", 2));
    auto* layout = new QHBoxLayout(frame);
    // The rules' sentences wrap: on one line each they would claim the width of the window's
    // left column, since a splitter gives every pane at least its minimum width.
    for (int k = 0; k < 5; ++k) {
        const QString name = member("lblSuspiciousContracts", k);
        c.lblSuspiciousContracts[k] =
            k == 0 || k == 3 ? named<WrappedLabel>(frame, name) : named<QLabel>(frame, name);
    }
    // The labels and fields are numbered through both groups: fields 0 and 1 belong to the first,
    // field 2 to the second. They are created as children of the frame, and the group layouts
    // below move them into their group boxes.
    for (int k = 0; k < 3; ++k)
        c.txtSuspiciousContracts[k] = named<QLineEdit>(frame, member("txtSuspiciousContracts", k));
    for (int k = 0; k < 2; ++k) {
        c.fraSuspiciousContract[k] = named<QGroupBox>(frame, member("fraSuspiciousContract", k));
        c.chkSuspiciousContract[k] = named<QCheckBox>(frame, member("chkSuspiciousContract", k));
    }
    // The trick-sum group: its rule, the suit and the notrump threshold.
    auto* trickSum = new QGridLayout(c.fraSuspiciousContract[0]);
    trickSum->addWidget(c.chkSuspiciousContract[0], 0, 0, 1, 2);
    trickSum->addWidget(c.lblSuspiciousContracts[0], 1, 0, 1, 2);
    trickSum->addWidget(c.lblSuspiciousContracts[1], 2, 0);
    trickSum->addWidget(c.txtSuspiciousContracts[0], 2, 1);
    trickSum->addWidget(c.lblSuspiciousContracts[2], 3, 0);
    trickSum->addWidget(c.txtSuspiciousContracts[1], 3, 1);
    // The double-dummy group: its rule and the deviation in tricks.
    auto* doubleDummy = new QGridLayout(c.fraSuspiciousContract[1]);
    doubleDummy->addWidget(c.chkSuspiciousContract[1], 0, 0, 1, 3);
    doubleDummy->addWidget(c.lblSuspiciousContracts[3], 1, 0, 1, 3);
    doubleDummy->addWidget(c.txtSuspiciousContracts[2], 2, 0);
    doubleDummy->addWidget(c.lblSuspiciousContracts[4], 2, 1);
    auto* run = new QVBoxLayout;
    c.chkAutoCheckSuspiciousContracts =
        named<QCheckBox>(frame, QStringLiteral("chkAutoCheckSuspiciousContracts"));
    c.cmdRunCheckSuspiciousContracts =
        named<QPushButton>(frame, QStringLiteral("cmdRunCheckSuspiciousContracts"));
    run->addWidget(c.chkAutoCheckSuspiciousContracts);
    run->addWidget(c.cmdRunCheckSuspiciousContracts);
    run->addStretch();
    layout->addWidget(c.fraSuspiciousContract[0]);
    layout->addWidget(c.fraSuspiciousContract[1]);
    layout->addLayout(run);
    layout->addStretch();
    return frame;
}

void frmMain::selectTablesTab(int tab) {
    // Emits even when the tab is already current, so a call with the same tab fills the list
    // again.
    selectTab(m_controls.tbsTafels, tab, [this, tab] { emit tablesTabClicked(tab == 1); });
}

void frmMain::selectResultTab(int tab) {
    selectTab(m_controls.tabResults, tab, [this] { tabResultsClicked(); });
}

void frmMain::selectFilterSortTab(int tab) {
    selectTab(m_controls.tbsFilterSort, tab, [this] { tbsFilterSortClicked(); });
}

void frmMain::tabResultsClicked() {
    ShowTabFrame(m_controls.tabResults, m_controls.fraTabs);
    ArrangeResultTab(m_controls.tabResults->currentIndex() + 1, false);
}

void frmMain::tbsFilterSortClicked() {
    ShowTabFrame(m_controls.tbsFilterSort, m_controls.fraFilterSort);
}

// Arranges the pane for the tab that is selected now; the argument is only what is remembered as
// the last tab. Example: leaving tab 1 at position 80 for tab 2 saves 80 and moves the divider to
// 100. Going on to tab 4 saves nothing, since the last tab was 2, and brings 80 back. Saving there
// as well would have stored 100 and lost the user's division.
void frmMain::ArrangeResultTab(int tab, bool rememberSplit) {
    PaneSplitter* split = m_controls.HsplitterRight;
    if (rememberSplit || LastResultTab == 1)
        SavedResultSplit = split->position();
    const int selected = m_controls.tabResults->currentIndex() + 1;
    if (selected == 1 || selected == 4) {
        // The hold set by the other branch is released before the position is restored; that
        // branch likewise moves the divider first and fixes it afterwards.
        split->setKeepClosed(0);
        split->setPosition(SavedResultSplit);
        // Selects the tab that is already current. Qt would emit nothing for that, but selectTab()
        // calls the handler itself, and this shows the frame again that the other branch had
        // hidden.
        selectFilterSortTab(m_controls.tbsFilterSort->currentIndex() + 1);
    } else {
        split->setPosition(100);
        split->setKeepClosed(100);
        for (QWidget* frame : m_controls.fraFilterSort)
            frame->hide();
    }
    // Written last, because the test at the top needs the tab of the previous call.
    LastResultTab = tab;
}

} // namespace tally
