/*
 * Takes the program from its raw arguments to the exit code of the event loop. RunProgram checks
 * the display, creates the application, decides whether this copy may run and builds the main
 * window. WithProgramServices then puts the services in place as locals and calls back; inside
 * that call LoadMainWindow prepares the window and the event loop runs. The command line is
 * processed only at the window's first activation. The order matters throughout: later steps use
 * the lock, the language and the services that earlier ones set up.
 */
#include "shell/StartUp.h"

#include "platform/db/Database.h"

#include "admin/RegionSelectionDialog.h"
#include "appserver/QueuedAppPublication.h"
#include "common/LanguageChoice.h"
#include "common/LockKeeping.h"
#include "common/Log.h"
#include "common/MainWindowStatus.h"
#include "common/PlatformWords.h"
#include "common/ProgramState.h"
#include "common/QtOwnWords.h"
#include "common/Settings.h"
#include "common/TextHelpers.h"
#include "common/Texts.h"
#include "common/WindowPlacement.h"
#include "database/SessionHandle.h"
#include "database/SessionOpenHooks.h"
#include "database/SessionSchema.h"
#include "platform/Error.h"
#include "platform/Paths.h"
#include "platform/PrintSystem.h"
#include "platform/ProgramExit.h"
#include "platform/PromptService.h"
#include "platform/SingleCopyLock.h"
#include "platform/TerminationSignals.h"
#include "reports/CRResultReportsHelper.h"
#include "review/frmChangeScore.h"
#include "scoring/EngineScoringGroups.h"
#include "scoring/SuspiciousContractRun.h"
#include "shell/CommandLine.h"
#include "shell/CommandLineRun.h"
#include "shell/DirectorCallsPanel.h"
#include "shell/DisplayCheck.h"
#include "shell/MainMenus.h"
#include "shell/MainWindow.h"
#include "shell/MainWindowSessionViews.h"
#include "shell/MainWindowTexts.h"
#include "shell/OptionsDialogs.h"
#include "shell/OptionsMenus.h"
#include "shell/PagerServices.h"
#include "shell/PaneSplitter.h"
#include "shell/PartnerInstance.h"
#include "shell/ProgramModeLayout.h"
#include "shell/ServerDetection.h"
#include "shell/SessionWindowState.h"
#include "shell/SessionWork.h"
#include "shell/SessionsDialogReopen.h"
#include "shell/ShellServices.h"
#include "shell/ShellState.h"
#include "shell/ShownSessionsUpload.h"
#include "shell/ShutDown.h"
#include "shell/SplashWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <cstdio>

namespace tally {

namespace {
// Index of the status bar panel that LoadMainWindow fills when the program runs as the partner.
constexpr int kConcurrentInstancePanel = 7;
// "The lock that keeps a second copy of the program out cannot be made in the folder %1 (%2)."
constexpr int kNoLockText = 2775;

class HandRecordReportPrinting final : public ReportPrinting {
public:
    void printHandRecords() override { PrintHandRecords(); }
};

// The score-correction dialog, whose saved correction reaches the main window's result list.
class MainWindowScoreCorrection final : public ScoreCorrectionDialog {
public:
    explicit MainWindowScoreCorrection(QTreeWidget* resultList) : m_resultList(resultList) {}
    void showForResult(int32_t resultId, QWidget* owner) override {
        frmChangeScore::open(resultId, m_resultList, owner);
    }

private:
    // Not owned. The list belongs to the main window, which RunProgram creates before this object
    // and destroys after it.
    QTreeWidget* m_resultList;
};
} // namespace

QString InstanceLockPath() {
    return SingleCopyLockPath(PrivateRunFolder());
}

// Tries for the lock without telling the user, unlike AdmitThisCopy. Null covers two cases: there
// is no lock path, or the lock could not be taken.
std::unique_ptr<SingleCopyLock> TakeInstanceLock() {
    const QString path = InstanceLockPath();
    if (path.isEmpty())
        return nullptr;
    auto lock = std::make_unique<SingleCopyLock>(path, PrivateRunFolder);
    return lock->isTaken() ? std::move(lock) : nullptr;
}

// Tells whether this copy may go on, which is not the same as holding the lock. For a partner, and
// when the run folder is not usable, the result is true while lock stays as it was passed.
// RunProgram then hands a null pointer on to ShellExit, which skips the release.
bool AdmitThisCopy(const CommandLine& line, std::unique_ptr<SingleCopyLock>& lock) {
    // The partner runs beside another copy, so it must not compete for the lock. RunProgram leaves
    // its admission to AdmitPartner.
    if (line.partner)
        return true;
    // LoadMainWindow sets this to true for the partner.
    ProgramStatus.ConcurrentInstanceMode = false;
    const RunFolder folder = PrivateRunFolder();
    if (!folder.usable()) {
        // This copy runs without checking for another one: said where the director looks.
        SayFolderNotUsed(folder.problem, FolderUse::Meeting);
        return true;
    }
    auto candidate = std::make_unique<SingleCopyLock>(SingleCopyLockPath(folder), PrivateRunFolder);
    if (candidate->isTaken()) {
        lock = std::move(candidate);
        return true;
    }
    // A lock that was not taken refuses the start in both cases; the distinction only selects the
    // message.
    if (candidate->heldByAnotherCopy())
        MsgBox(GetText(1048), PromptButtons::Ok, PromptIcon::Critical);
    else
        MsgBox(GetText(kNoLockText).arg(folder.path, candidate->problem()), PromptButtons::Ok,
               PromptIcon::Critical);
    return false;
}

void SayWhenNoDataFolder() {
    try {
        // The returned folder is dropped: the call is made for its exception, which is turned into
        // a message so that the start goes on.
        DataFolder();
    } catch (const TmError& error) {
        SayFolderNotUsed(error.description(), FolderUse::DataFiles);
    }
}

// Needs ShellStatus.Arguments filled beforehand. They are joined with spaces, so the arguments a
// and b are logged as "parameters = a b". The start line is written before the search, so it is in
// the log however the search turns out.
void LogStartAndDetectServer(frmMain& window) {
    WriteProgramLog(GetText(707) + QStringLiteral(" v") + GetAppVersion(true) +
                    QStringLiteral(", parameters = ") +
                    ShellStatus.Arguments.join(QLatin1Char(' ')));
    window.detection().DetectServer(true);
    VerifyTMPlayerDBFile();
}

// Has to run after the command line was processed, since that may have opened a session. Either a
// display or an open session is enough to go on; with neither, the program ends with exit code 1.
void EndWithoutSessionOrDisplay() {
    if (DisplayShown() || OpenSession.SessionOpen)
        return;
    std::fputs("tmpro: no session is open, and without a display none can be opened: the program "
               "ends\n",
               stderr);
    ProgramExit::end(1);
}

// Given to SettleStartupLanguage as the way to get a language. Without a display nobody can be
// asked, so English is taken; the result of SetLanguage only decides which line goes to stderr,
// and the start continues either way.
void FirstRunLanguage(bool displayShown) {
    if (displayShown) {
        RunLanguageChooser();
        return;
    }
    if (SetLanguage(English))
        std::fputs("tmpro: no display to ask for the language on: English is taken and stored "
                   "in the settings (Language=0)\n",
                   stderr);
    else
        std::fputs("tmpro: no display to ask for the language on: English is taken for this "
                   "run; it cannot be stored in the settings (the error log says why)\n",
                   stderr);
}

// Runs inside the callback of WithProgramServices, so the services are in place. A TmError thrown
// here leaves the remaining steps undone; RunProgram reports it and still shows the window.
void LoadMainWindow(frmMain& window, const CommandLine& line, bool displayShown) {
    const MainWindowControls& c = window.controls();
    // PrepareToClose removes this hook again.
    window.services().powerEvents->setPowerHook(&window, true);
    // The language is settled before the panel text, LocalizeMainForm and the splash window ask
    // for their texts.
    CheckLanguageItem(window.menus().languageItems(),
                      SettleStartupLanguage([displayShown] { FirstRunLanguage(displayShown); }));
    ApplyProgramModeLayout(window);
    if (line.partner) {
        ProgramStatus.ConcurrentInstanceMode = true;
        c.StatusBar1->panel(kConcurrentInstancePanel)->setText(GetText(1583));
    }
    // Before the positions are restored: the remembered result split starts as designed.
    window.ArrangeResultTab(1, true);
    c.HSplitter->setPosition(GetHorizontalSplitPosition());
    c.VSplitter->setPosition(GetVerticalSplitPosition());
    // PrepareToClose saves this position only from 1 to 99. A window closed with the divider at
    // 100 therefore leaves the stored value alone, and that value comes back here.
    c.HsplitterRight->setPosition(GetResultSplitPosition());
    c.HSplitterLeftBottom->setPosition(GetHorizontalBottomSplitPosition());
    AddServerInformationRows(window);
    ApplyResultColumnWidths(window);
    LocalizeMainForm(window);
    // An empty combo box ignores index 0 and stays without a selection, so the boxes need their
    // entries by this point.
    for (int row = 0; row < 4; ++row) {
        c.cboFilter[row]->setCurrentIndex(0);
        c.cboSort[row]->setCurrentIndex(0);
    }
    {
        // The block limits the life of the splash: it is up during the search and gone before the
        // transmitter is looked for and the window's placement is restored.
        frmSplash splash(line.partner);
        splash.show();
        // Set before the search starts, so that its progress has a label to go to.
        window.statusWidgets().setDetectionLabel(splash.serverDetectLabel());
        LogStartAndDetectServer(window);
        window.FirstActivationPending = true;
    }
    window.directorCalls().findTransmitter();
    RestoreForm(&window, window.booRestoreAfterMinimized, ShellStatus.Arguments);
}

// The services made here are locals, so they live as long as run() and are destroyed in reverse
// order. Declare an object before the ScopedInstall or ScopedService that refers to it, so that
// the guard goes first. An end through ShellExit does not unwind this function, which is why
// ShellExit closes the kept calls and releases the lock itself.
int WithProgramServices(frmMain& window, SingleCopyLock* singleCopyLock,
                        const std::function<int()>& run) {
    ShellServices& services = window.services();
    const SessionsDialogReopener sessionsDialogReopener(window);
    // Declared ahead of ending, directorCalls and pager because all three are given its address.
    KeptDirectorCalls keptCalls;
    // singleCopyLock may be null, when this copy runs without the lock.
    ShellExit ending(&window, singleCopyLock, &keptCalls);
    const ProgramExit::ScopedInstall endingInstalled(ending);
    // A print system that gives no answer in time is said in the error log.
    PrintSystem printSystem(PrintServer::system(), WriteErrorLog);
    const PrintSystem::ScopedInstall printSystemInstalled(printSystem);
    // A wait for the scoring program's lock on the session is said in the status line.
    LockWaitInStatusLine lockWaitShown;
    const db::LockWait::Display::ScopedInstall lockWaitShownInstalled(lockWaitShown);
    SessionOpenHooks hooks;
    const SessionOpenHooks::ScopedInstall hooksInstalled(hooks);
    InstallSessionOpenHooks(hooks, window);
    MainWindowProvisioning provisioning(window);
    const ProvisioningWindows::ScopedInstall provisioningInstalled(provisioning);
    MainWindowTablesList tablesList(window);
    const TablesListViews::ScopedInstall tablesListInstalled(tablesList);
    MainWindowTableUpdates tableUpdates(window);
    const TableUpdateViews::ScopedInstall tableUpdatesInstalled(tableUpdates);
    MainWindowDirectorCalls directorCalls(window, &keptCalls);
    const DirectorCallList::ScopedInstall directorCallsInstalled(directorCalls);
    MainWindowSessionViews sessionViews(window);
    const ScopedService sessionViewsSet(services.views, sessionViews);
    ReadPassIntake intake;
    // PrepareToClose asks this service whether results are being read before it lets the window
    // close.
    const ScopedService intakeSet(services.intake, intake);
    SessionTableUpdates tableRequests;
    const ScopedService tableRequestsSet(services.provisioning, tableRequests);
    EngineScoringGroups scoringGroups;
    const ScoringGroupsReader::ScopedInstall scoringGroupsInstalled(scoringGroups);
    EngineSuspiciousContractCheck suspiciousContracts;
    const SuspiciousContractCheck::ScopedInstall suspiciousContractsInstalled(suspiciousContracts);
    ModalTerminalOptions terminalOptions;
    const ScopedService terminalOptionsSet(services.terminalOptions, terminalOptions);
    // The locks in the folder where the copies meet are taken again when a cleaner removed them.
    const LockKeeping lockKeeping;
    // The concurrent instance shares the transmitter with this copy through the hand-over, in
    // the folder where the copies meet (made again by the owner when it went).
    PagerHandOver pagerHandOver(PrivateRunFolder);
    DirectorPager pager(&pagerHandOver, &keptCalls);
    const PagerMessages::ScopedInstall pagerMessagesInstalled(pager);
    // Filled in late because it needs both directorCalls and pager, which are made after the
    // hooks. They are captured by reference, so the hook may be called only while both exist.
    hooks.resumeDirectorCalls = [&directorCalls, &pager] {
        ResumeDirectorCalls(directorCalls, pager);
    };
    DirectorPagerTransmitter transmitter(pager);
    // PrepareToClose and ShellExit get the counts of unsent pages through this service.
    const ScopedService transmitterSet(services.pagerTransmitter, transmitter);
    WindowResultColumns resultColumns(window);
    const ResultColumnLayout::ScopedInstall resultColumnsInstalled(resultColumns);
    WindowAppUploadMenu appUploadMenu(window);
    const AppUploadMenu::ScopedInstall appUploadMenuInstalled(appUploadMenu);
    HandRecordReportPrinting reports;
    const ScopedService reportsSet(services.reports, reports);
    MainWindowScoreCorrection scoreCorrection(window.controls().lvwReceivedData);
    const ScopedService scoreCorrectionSet(services.scoreCorrection, scoreCorrection);
    QueuedAppPublication appPublication;
    const ScopedService appPublicationSet(services.appPublication, appPublication);
    RankingsPublication rankings;
    const ScopedService rankingsSet(services.rankings, rankings);
    // The same object serves the window's services and the forwarding of items, so both work on
    // one publication.
    const AppItemForwarder::ScopedInstall itemForwarderInstalled(appPublication);
    ImportAppUpload importAppUpload;
    const HandRecordAppUpload::ScopedInstall importAppUploadInstalled(importAppUpload);
    MovementAppReupload movementReupload;
    const SessionReupload::ScopedInstall movementReuploadInstalled(movementReupload);
    RegionSelectionWindow regionSelection;
    const RegionSelectionDialog::ScopedInstall regionSelectionInstalled(regionSelection);
    ServerInformationRows serverRows(window);
    const ServerInformationView::ScopedInstall serverRowsInstalled(serverRows);
    const ServerRadioTexts::ScopedInstall radioTextsInstalled(serverRows);
    // Comes last, so the callback finds the complete set of services.
    return run();
}

// Returns 1 when no display is named or when this copy or partner is not admitted, otherwise the
// event loop's exit code. The lock and the partner's hold are declared before the window and so
// outlive it.
int RunProgram(int argc, char** argv) {
    // Checked before QApplication is constructed, because Qt aborts the process when it cannot
    // reach a display.
    if (!DisplayCheck::displayNamed(argc, argv)) {
        std::fputs(DisplayCheck::kNoDisplayLine, stderr);
        return 1;
    }
    // Held by pointer so that it can span just the construction of QApplication and end right
    // after it, instead of lasting to the end of the function.
    auto displayCheck = std::make_unique<DisplayCheck>();
    QApplication application(argc, argv);
    displayCheck.reset();
    const QtOwnWords qtWords;
    const PlatformWords platformWords;
    const PlatformNoticeFilter platformNotices;
    // The first entry is the program's name: from tmpro, a, b only a and b are kept.
    ShellStatus.Arguments = QCoreApplication::arguments().mid(1);
    const CommandLine line = CommandLine::parse(ShellStatus.Arguments);
    SayWhenNoDataFolder();
    std::unique_ptr<SingleCopyLock> lock;
    if (!AdmitThisCopy(line, lock))
        return 1;
    // Reached only after admission, so a start that was refused removes nothing.
    db::Database::removeStaleCopies();
    std::unique_ptr<RunningHold> partnerHold;
    if (!AdmitPartner(line, partnerHold))
        return 1;

    frmMain window;
    return WithProgramServices(window, lock.get(), [&window, &line] {
        // Connected before LoadMainWindow, whose search pumps messages, so that a request to end
        // which arrives during loading already has a receiver.
        const TerminationSignals terminationSignals;
        QObject::connect(&terminationSignals, &TerminationSignals::requested, &window,
                         [&window](int signal) { window.closeOnSignal(signal); });
        // Waits for the first activation so that the command line acts on a loaded window. The
        // captured line and window live in RunProgram's frame, which lasts until the event loop
        // has returned.
        QObject::connect(&window, &frmMain::firstActivation, &window, [&window, &line] {
            ProcessCommandLineParameters(window, line, ShellStatus.Arguments);
            EndWithoutSessionOrDisplay();
        });
        // A failed load does not end the program: the error is shown and the window opens with
        // whatever was set up before it.
        try {
            LoadMainWindow(window, line);
        } catch (const TmError& error) {
            ShowErrorMessage(error, window.objectName());
        }
        window.show();
        return QApplication::exec();
    });
}

} // namespace tally
