// The main window as it opens: every control and menu item by its name, the states the menus
// open with, the panes' splitters, and the captions of every language.

#include "shell/MainWindow.h"
#include "common/DialogHelpers.h"
#include "common/MainWindowStatus.h"
#include "common/ProgramState.h"
#include "common/Texts.h"
#include "database/SessionHandle.h"
#include "platform/PostedMessages.h"
#include "platform/Twips.h"
#include "shell/AboutWindow.h"
#include "shell/MainMenus.h"
#include "shell/MainWindowTexts.h"
#include "shell/PaneSplitter.h"
#include "shell/ShellServices.h"
#include "support/TestHarness.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTableWidget>
#include <QTreeWidget>
#include <QWindow>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

using namespace tally;

namespace {

class MainWindow : public testing::Test {
protected:
    frmMain window;
    const MainWindowControls& c = window.controls();

    QAction* item(const char* name) const {
        return window.findChild<QAction*>(QLatin1String(name));
    }
    // The nine rows the start-up gives the server information list.
    void addInformationRows() {
        for (int row = 0; row < 9; ++row)
            c.lvwWTCPInfo->addTopLevelItem(new QTreeWidgetItem);
    }
};

// The search for a lost base station waits only for the windows that work with the station
// themselves; About or any other window holds the housekeeping but not the search.
TEST_F(MainWindow, OnlyTheBaseStationsOwnWindowsHoldTheSearch) {
    EXPECT_FALSE(window.baseStationWindowOpen());
    {
        frmAbout about(&window);
        about.show();
        EXPECT_FALSE(window.onlyMainWindowOpen());
        EXPECT_FALSE(window.baseStationWindowOpen());
    }
    {
        QDialog station(&window);
        MarkAsBaseStationWindow(station);
        station.show();
        EXPECT_TRUE(window.baseStationWindowOpen());
    }
    // A question waiting for its answer holds the housekeeping and the search; a notice that
    // waits for nobody holds neither.
    for (const bool modal : {true, false}) {
        SCOPED_TRACE(modal);
        QMessageBox box(QMessageBox::Question, "Tallymaker Control", "Go on?",
                        QMessageBox::Yes | QMessageBox::No);
        box.setModal(modal);
        box.show();
        EXPECT_EQ(window.onlyMainWindowOpen(), !modal);
        EXPECT_EQ(window.baseStationWindowOpen(), modal);
    }
    EXPECT_FALSE(window.baseStationWindowOpen());
}

namespace {

// Boxes that wait for nobody, shown as where a display shows them (without one the program's own
// answers them at once).
class ShownBoxes final : public PostedMessages {
public:
    void postAbout(const QString& subject, const MessageRequest& request,
                   const std::function<void(PromptResult)>& answered) override {
        boxes.show(subject, request, answered);
    }
    void standAbove(QWidget* window) override { boxes.standAbove(window); }
    OpenMessageBoxes boxes;
};

// The windows shown, in the order they were.
class ShowOrder final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow())
            shown.push_back(watched);
        return false;
    }
    std::vector<QObject*> shown;
};

} // namespace

// A notice the start-up posts before the main window shows (the base station's firmware is too
// old) is shown again once the window is, as the window's own box, which the window system keeps
// above it; so is one posted later.
TEST_F(MainWindow, ABoxPostedBeforeTheWindowShowsStandsAboveIt) {
    ShownBoxes posted;
    const PostedMessages::ScopedInstall installed(posted);
    Notice(GetText(1042), PromptIcon::Critical);
    QMessageBox* const early = posted.boxes.box(GetText(1042));
    ASSERT_NE(early, nullptr);
    ASSERT_TRUE(early->isVisible());

    ShowOrder order;
    QCoreApplication::instance()->installEventFilter(&order);
    window.show();
    QCoreApplication::processEvents();
    QCoreApplication::instance()->removeEventFilter(&order);
    EXPECT_TRUE(early->isVisible());
    EXPECT_EQ(early->parentWidget(), &window);
    ASSERT_NE(early->windowHandle(), nullptr);
    EXPECT_EQ(early->windowHandle()->transientParent(), window.windowHandle());
    const auto at = [&order](QObject* shown) {
        return std::find(order.shown.begin(), order.shown.end(), shown) - order.shown.begin();
    };
    ASSERT_LT(at(&window), qsizetype(order.shown.size()));
    EXPECT_GT(at(early), at(&window));

    Notice(GetText(1099), PromptIcon::Critical);
    QMessageBox* const later = posted.boxes.box(GetText(1099));
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->windowHandle()->transientParent(), window.windowHandle());
    // Neither holds the work that waits while another window is open.
    EXPECT_TRUE(window.onlyMainWindowOpen());
}

TEST_F(MainWindow, EveryControlIsFoundByItsName) {
    for (const char* name : {"VSplitter",
                             "HSplitter",
                             "HSplitterLeftBottom",
                             "HsplitterRight",
                             "lvwWTCPInfo",
                             "tbsTafels",
                             "lvwTafels",
                             "lblTDcall",
                             "lvwTDcalls",
                             "tabResults",
                             "fraTabs_0",
                             "fraTabs_4",
                             "lvwReceivedData",
                             "fleMonitor_0",
                             "fleMonitor_1",
                             "fleMatrix",
                             "flePlayers",
                             "fraLabelSuspiciousContract",
                             "lblSuspiciousContractFound",
                             "tbsFilterSort",
                             "fraFilterSort_0",
                             "fraFilterSort_2",
                             "cboFilter_3",
                             "cboCompare_0",
                             "txtValue1_2",
                             "lblAnd_1",
                             "txtValue2_3",
                             "chkFilterSuspiciousContractsOnly",
                             "cmdApplyFilter",
                             "cmdResetFilter",
                             "cboSort_3",
                             "cboAscDesc_0",
                             "cmdSort",
                             "cmdResetSort",
                             "fraSuspiciousContract_1",
                             "chkSuspiciousContract_1",
                             "lblSuspiciousContracts_4",
                             "txtSuspiciousContracts_2",
                             "chkAutoCheckSuspiciousContracts",
                             "cmdRunCheckSuspiciousContracts",
                             "StatusBar1",
                             "ProgressBar1"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(window.findChild<QWidget*>(QLatin1String(name)), nullptr);
    }
    EXPECT_EQ(c.StatusBar1->panelCount(), 7);
    EXPECT_EQ(c.lvwReceivedData->columnCount(), 21);
    EXPECT_EQ(c.lvwTafels->columnCount(), 5);
    EXPECT_EQ(c.lvwTDcalls->columnCount(), 4);
    EXPECT_EQ(c.cboFilter[0]->count(), 7);
    EXPECT_EQ(c.cboCompare[1]->count(), 5);
    EXPECT_EQ(c.cboSort[2]->count(), 11);
    EXPECT_EQ(c.cboAscDesc[3]->count(), 2);
    // The panes as the splitters hold them.
    EXPECT_EQ(c.VSplitter->widget(0), c.HSplitter);
    EXPECT_EQ(c.VSplitter->widget(1), c.HsplitterRight);
    EXPECT_EQ(c.HSplitter->widget(0), c.lvwWTCPInfo);
    EXPECT_EQ(c.HSplitter->widget(1), c.HSplitterLeftBottom);
    EXPECT_TRUE(c.HSplitterLeftBottom->widget(0)->isAncestorOf(c.lvwTafels));
    EXPECT_TRUE(c.HSplitterLeftBottom->widget(1)->isAncestorOf(c.lvwTDcalls));
    EXPECT_TRUE(c.HsplitterRight->widget(0)->isAncestorOf(c.fleMatrix));
    EXPECT_TRUE(c.HsplitterRight->widget(1)->isAncestorOf(c.cmdSort));
    // The work below the shell reaches these widgets, and the window as its dialogs' owner,
    // through the seam the window fills, not by their names.
    EXPECT_EQ(StatusWidgets::current().statusBar(), c.StatusBar1);
    EXPECT_EQ(StatusWidgets::current().progressBar(), c.ProgressBar1);
    EXPECT_EQ(FindMainForm(), &window);
}

TEST_F(MainWindow, MenusOpenWithTheirDesignedStates) {
    struct State {
        const char* item;
        bool enabled;
        bool visible;
    };
    const State states[] = {
        {"mnuMain_0", true, true},       {"mnuFile_0", true, true},
        {"mnuFile_1", false, true},      {"mnuFile_2", false, true},
        {"mnuFile_3", true, true},       {"mnuFile_4", false, true},
        {"mnuFileExport_0", true, true}, {"mnuFileExport_1", true, true},
        {"mnuFile_5", false, true},      {"mnuFile_7", false, true},
        {"mnuFile_9", true, true},       {"mnuMain_1", false, true},
        {"mnuSession_1", true, true},    {"mnuSession_3", false, true},
        {"mnuSession_4", false, true},   {"mnuSession_5", true, true},
        {"mnuSession_6", true, true},    {"mnuSession_8", true, true},
        {"mnuSession_9", true, true},    {"mnuSession_10", true, false},
        {"mnuSession_11", true, false},  {"mnuSession_13", true, true},
        {"mnuSession_14", true, true},   {"mnuMain_2", false, true},
        {"mnuServer_0", true, true},     {"mnuServer_8", true, true},
        {"mnuMain_3", true, true},       {"mnuTools_5", false, true},
        {"mnuDatabase_0", true, true},   {"mnuDatabase_1", true, true},
        {"mnuTallymaker_2", true, true}, {"mnuTallymaker_3", true, true},
        {"mnuLanguage_0", true, true},   {"mnuLanguage_9", true, true},
        {"mnuOptions_2", true, true},    {"mnuMain_4", true, true},
        {"mnuHelp_2", true, true},       {"mnuPopUpItem_0", true, true},
        {"mnuPopUpItem_6", true, true},  {"mnuScorePopupItem_3", true, true},
    };
    for (const State& state : states) {
        SCOPED_TRACE(state.item);
        QAction* action = item(state.item);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->isVisible(), state.visible);
        if (state.visible) { // a hidden item reads as disabled until it is shown
            EXPECT_EQ(action->isEnabled(), state.enabled);
        }
    }
    EXPECT_TRUE(item("mnuFile_3")->isSeparator());
    EXPECT_EQ(item("mnuFile_0")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    EXPECT_EQ(item("mnuPopUpItem_6")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_A));
    // A submenu hangs under its item and carries its group's name.
    EXPECT_EQ(item("mnuTools_5")->menu()->objectName(), "mnuDatabase");
    EXPECT_EQ(item("mnuFile_4")->menu()->objectName(), "mnuFileExport");
    EXPECT_EQ(item("mnuTools_9")->menu()->actions().size(), 10);
    EXPECT_EQ(window.menus().tablesPopup()->objectName(), "mnuPopup");
    EXPECT_EQ(window.menus().resultsPopup()->actions().size(), 4);
    EXPECT_EQ(window.menuItem("mnuSession", 7), nullptr);
}

TEST_F(MainWindow, FilePrintPrintsTheHandRecords) {
    struct CountingReports final : ReportPrinting {
        void printHandRecords() override { ++printed; }
        int printed = 0;
    } reports;
    const ScopedService reportsSet(window.services().reports, reports);
    QAction* const print = window.menuItem("mnuFile", 7);
    print->trigger(); // disabled while no session is open
    EXPECT_EQ(reports.printed, 0);
    print->setEnabled(true);
    print->trigger();
    EXPECT_EQ(reports.printed, 1);
}

TEST_F(MainWindow, CaptionsComeFromTheTextsOfTheCurrentLanguage) {
    addInformationRows();
    c.lvwWTCPInfo->topLevelItem(0)->setData(0, kItemTagRole, QStringLiteral("2410"));
    auto* assigned = new QTreeWidgetItem(c.lvwTafels, {"A", "1", "PC1", "", ""});
    auto* unassigned = new QTreeWidgetItem(c.lvwTafels, {"A", "2", "niet", "ja", ""});
    unassigned->setData(0, kItemTagRole, QStringLiteral("2422"));
    c.StatusBar1->panel(2)->setProperty(kTagProperty, 2425);

    LocalizeMainForm(window);
    EXPECT_EQ(item("mnuMain_0")->text(), "&File");
    EXPECT_EQ(item("mnuOptions_0")->text(), "&Tallymaker");
    EXPECT_EQ(item("mnuScorePopupItem_2")->text(), "Delete &score (+ erase original record)");
    EXPECT_EQ(item("mnuLanguage_3")->text(), "&Deutsch");
    EXPECT_EQ(c.lvwWTCPInfo->topLevelItem(0)->text(0), "Tallymaker server");
    EXPECT_EQ(c.lvwWTCPInfo->topLevelItem(8)->text(0), "Region");
    EXPECT_EQ(c.lvwWTCPInfo->topLevelItem(0)->text(1), "Connected");
    EXPECT_EQ(c.lvwWTCPInfo->headerItem()->text(1), "Value");
    EXPECT_EQ(assigned->text(2), "PC1");
    EXPECT_EQ(assigned->text(3), "");
    EXPECT_EQ(unassigned->text(2), "not assigned");
    EXPECT_EQ(unassigned->text(3), "yes");
    EXPECT_EQ(c.lvwTafels->headerItem()->text(4), "Status");
    EXPECT_EQ(c.lvwTDcalls->headerItem()->text(3), "Time log");
    EXPECT_EQ(c.lvwReceivedData->headerItem()->text(20), "Processed4");
    EXPECT_EQ(c.tabResults->tabText(4), "Players");
    EXPECT_EQ(c.tbsTafels->tabText(1), "&Client tables");
    EXPECT_EQ(c.tbsFilterSort->tabText(2), "Suspicious contracts");
    EXPECT_EQ(c.cboFilter[3]->itemText(6), "Pair EW");
    EXPECT_EQ(c.cboCompare[0]->itemText(4), "is between");
    EXPECT_EQ(c.cboSort[1]->itemText(1), "ID");
    EXPECT_EQ(c.cboSort[1]->itemText(10), "Date log/Time log");
    EXPECT_EQ(c.cboAscDesc[2]->itemText(1), "Descending");
    EXPECT_EQ(c.StatusBar1->panel(2)->text(), "Status: retrieving data from server");
    EXPECT_EQ(c.StatusBar1->panel(4)->text(), "Mode: Club");
    EXPECT_EQ(c.StatusBar1->panel(6)->text(), "Pager connected: no");
    EXPECT_TRUE(c.StatusBar1->panel(1)->text().startsWith("Client: "));
    EXPECT_EQ(window.windowTitle(), "Tallymaker\u00AE Control Software - No session active");
    EXPECT_EQ(c.cmdSort->width(), TwipsToPixels(1800));

    // German: the buttons are wider; the language items keep their own names; with a session
    // open the caption stays the session's.
    SetLanguage(German);
    OpenSession.SessionOpen = true;
    window.setWindowTitle("the session's caption");
    LocalizeMainForm(window);
    EXPECT_EQ(c.cmdApplyFilter->width(), TwipsToPixels(2000));
    EXPECT_EQ(item("mnuLanguage_0")->text(), "&English");
    EXPECT_EQ(window.windowTitle(), "the session's caption");
    EXPECT_EQ(c.cboFilter[0]->itemText(0), GetText(2700));
}

// The filter and sort lists renamed by a change of language are as wide as their new entries
// need, as if the window had been made in that language.
TEST_F(MainWindow, FilterAndSortListsWidenWithTheLanguage) {
    window.show();
    QCoreApplication::processEvents();
    for (int language = 0; language < 10; ++language) {
        SCOPED_TRACE(language);
        ProgramStatus.CurrentLanguage = language;
        LocalizeMainForm(window);
        for (const auto* lists : {&c.cboFilter, &c.cboCompare, &c.cboSort, &c.cboAscDesc}) {
            for (const QComboBox* list : *lists) {
                QComboBox fresh;
                for (int i = 0; i < list->count(); ++i)
                    fresh.addItem(list->itemText(i));
                EXPECT_GE(list->sizeHint().width(), fresh.sizeHint().width())
                    << list->objectName().toStdString();
            }
        }
    }
}

// In every language each menu reaches each of its items by a letter of its own: no two items of
// one menu share an access key. The language menu lists the languages by their own names.
TEST_F(MainWindow, NoTwoItemsOfAMenuShareAnAccessKeyInAnyLanguage) {
    const QRegularExpression key(QStringLiteral("&([^&\\s])"));
    QList<QWidget*> menus;
    menus << window.menuBar();
    for (QMenu* menu : window.findChildren<QMenu*>())
        if (menu->objectName() != QLatin1String("mnuLanguage"))
            menus << menu;
    menus << window.menus().tablesPopup() << window.menus().resultsPopup();
    for (int language = 0; language < 10; ++language) {
        ProgramStatus.CurrentLanguage = int16_t(language);
        LocalizeMainForm(window);
        for (const QWidget* menu : menus) {
            QHash<QString, QString> taken;
            for (const QAction* action : menu->actions()) {
                if (action->isSeparator())
                    continue;
                const QRegularExpressionMatch found =
                    key.match(QString(action->text()).remove(QStringLiteral("&&")));
                if (!found.hasMatch())
                    continue;
                const QString letter = found.captured(1).toLower();
                EXPECT_FALSE(taken.contains(letter))
                    << "language " << language << ", " << menu->objectName().toStdString()
                    << ": \"" << taken.value(letter).toStdString() << "\" and \""
                    << action->text().toStdString() << "\"";
                taken.insert(letter, action->text());
            }
        }
    }
}

TEST_F(MainWindow, CellsWithoutATextIdKeepTheirText) {
    addInformationRows();
    c.lvwWTCPInfo->topLevelItem(0)->setText(1, "as it was");
    c.fleMonitor[0]->setColumnCount(2);
    c.fleMonitor[1]->setRowCount(3);
    c.fleMonitor[1]->setColumnCount(6);
    c.flePlayers->setRowCount(2);
    c.flePlayers->setColumnCount(2);
    c.flePlayers->setItem(1, 1, new QTableWidgetItem("kept"));
    LocalizeMainForm(window);
    EXPECT_EQ(c.lvwWTCPInfo->topLevelItem(0)->text(1), "as it was");
    EXPECT_EQ(c.fleMonitor[0]->item(0, 2), nullptr);
    EXPECT_EQ(c.fleMonitor[1]->item(0, 2)->text(), "Section");
    EXPECT_EQ(c.fleMonitor[1]->item(0, 4)->text(), "Table");
    EXPECT_EQ(c.flePlayers->item(1, 1)->text(), "kept");
}

} // namespace
