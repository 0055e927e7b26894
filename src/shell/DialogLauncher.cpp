/*
 * Maps each menu item to the dialog or routine behind it. Dialogs built here live on the stack and
 * run modally, so launch returns once they are closed, and whatever they refer to is declared
 * where it outlives them. Other items go to free functions or to the services. The argument is
 * read for the terminal analysis alone. A value without a case gets the same notice that the
 * fallback launcher gives for everything.
 */
#include "shell/DialogLauncher.h"

#include "admin/ChannelSelectionDialog.h"
#include "admin/FirmwareUpdateTm2Dialog.h"
#include "admin/RegionSelectionDialog.h"
#include "admin/ScoreReadout.h"
#include "admin/ServerServiceWindows.h"
#include "admin/ShowTablesWindow.h"
#include "admin/SynchronizeDialog.h"
#include "admin/TerminalCable.h"
#include "admin/TerminalFirmwareDialog.h"
#include "admin/TerminalReadDialog.h"
#include "appserver/QueuedAppPublication.h"
#include "appserver/basAppServerCommunicator.h"
#include "common/ResultReportWindow.h"
#include "database/DatabaseRepair.h"
#include "database/RawTableEditors.h"
#include "database/SaveSessionAs.h"
#include "database/SessionHandle.h"
#include "database/SessionOpen.h"
#include "database/SessionOpenHooks.h"
#include "database/SessionsDialog.h"
#include "handrecords/DealAnalysis.h"
#include "handrecords/ImportFilesDialog.h"
#include "handrecords/UploadHandRecordDialog.h"
#include "link/CommandSet.h"
#include "link/ServerServices.h"
#include "options/AppSettings.h"
#include "options/Columns.h"
#include "options/OptionsGeneral.h"
#include "pager/DirectorPager.h"
#include "platform/PromptService.h"
#include "scoring/ReportSessionDialog.h"
#include "session/movement/UpdateMovementDialog.h"
#include "shell/AboutWindow.h"
#include "shell/ShellServices.h"

namespace tally {

namespace {

// Fits dialogs whose constructor needs the owner alone; those that take more are built in their
// own case. The dialog is destroyed on return, so nothing may keep a pointer to it.
template <typename Dialog> void showModal(QWidget* owner) {
    Dialog dialog(owner);
    RunModal(dialog);
}

// The general options dialog hears of the pager transmitter coming or going while it is shown.
class OptionsWindowWhileShown final : public GeneralOptionsWindow {
public:
    // Holds a reference only, so the dialog must be created before this object and outlive it.
    explicit OptionsWindowWhileShown(frmOptionsGeneral& dialog) : m_dialog(dialog) {}
    void setTransmitterIsConnected(bool connected) override {
        m_dialog.setTransmitterIsConnected(connected);
    }

private:
    frmOptionsGeneral& m_dialog;
};

void tellNotAvailable() {
    MsgBox(QStringLiteral("This function is not available yet."), PromptButtons::Ok,
           PromptIcon::Information);
}

class NoDialogLauncher final : public DialogLauncher {
public:
    // Ignores all its arguments, so it works without services or an owner.
    void launch(Launch, QWidget*, const QString&) override { tellNotAvailable(); }
};

} // namespace

// What each item's subsystem gives; an item whose subsystem is not part of the program yet
// says so.
void ProgramDialogLauncher::launch(Launch what, QWidget* owner, const QString& argument) {
    switch (what) {
    case Launch::OpenSessionFile: {
        // The path starts without a value here, whereas the command line calls the same function
        // with the path of "/f:[...]".
        QString path;
        ContinueSession(path);
        return;
    }
    case Launch::SaveSessionAs:
        // A void function may return a call that itself yields void; a call with a result needs a
        // separate return, as some cases below have.
        return SaveSessionAs();
    case Launch::CloseSession:
        return CloseSessionDatabase();
    case Launch::ExportPbn:
        return ExportHandRecords(PbnDealFile);
    case Launch::ExportDup:
        return ExportHandRecords(DupDealFile);
    case Launch::ImportHandRecords: {
        frmImportFiles dialog(ImportFollowUps::program(), owner);
        RunModal(dialog);
        return;
    }
    case Launch::UploadHandRecords: {
        frmUploadHandRecord dialog({}, owner);
        RunModal(dialog);
        return;
    }
    case Launch::PrintHandRecords:
        return m_services.reports->printHandRecords();
    case Launch::Synchronize:
        return showModal<frmSynchronize>(owner);
    case Launch::UpdateMovement:
        // One dialog serves this item and the next, told apart by the mode passed in.
        return ShowUpdateMovementDialog(frmUpdateMovement::UpdateMovement);
    case Launch::CloseRounds:
        return ShowUpdateMovementDialog(frmUpdateMovement::CloseRounds);
    case Launch::UploadSessionToApp: {
        // Declared before the dialog, which gets a pointer to its status: locals are destroyed in
        // reverse order, so the pointer stays valid for the dialog's whole life.
        AppServerUploads uploads;
        frmSessionDetails dialog({&uploads.status, SessionOpenHooks::current().loadSectionTable},
                                 owner);
        RunModal(dialog);
        return;
    }
    case Launch::ReportSession: {
        // The lambda captures nothing and hands the message on by reference, so text written by
        // the analysis reaches the dialog.
        frmReportSession dialog([](QString& message) { AnalyseHandRecords(message); }, owner);
        RunModal(dialog);
        return;
    }
    case Launch::ShowTables:
        return showModal<frmShowTables>(owner);
    case Launch::ShowAllScores:
        return ShowServerScores();
    case Launch::ShowHandRecords:
        ShowHandRecordsInServer(owner);
        return;
    case Launch::RestartNetwork:
        RestartWirelessNetwork();
        return;
    case Launch::ResetServer:
        ResetServerInWindows(owner);
        return;
    case Launch::RegionSelection:
        return showModal<frmRegionSelection>(owner);
    case Launch::ChannelSelection:
        return showModal<frmChannelSelection>(owner);
    case Launch::RepairDatabase:
        // Works on the database of the open session, taken by name from the global OpenSession;
        // neither the owner nor the argument plays a part.
        RepairDatabase(false, OpenSession.SessionDatabase.name(), false);
        return;
    case Launch::DatabaseEditor:
        return showModal<frmDataEditor>(owner);
    case Launch::EditMovement: {
        frmEditDatabase editor(owner);
        // Must come before RunModal, which does not return until the editor is closed.
        PrepareMovementEditor(editor);
        RunModal(editor);
        return;
    }
    case Launch::UpdateTerminalFirmware:
        return showModal<frmUpdateTmaker>(owner);
    case Launch::TerminalAnalysis:
        // The report is built in full before its window opens; the argument is the firmware
        // version it is built for.
        return ShowResultReport(BuildTerminalAnalysisReport(argument), owner);
    case Launch::SecondModelFirmware:
        return showModal<frmUpdateFirmwareTM2>(owner);
    case Launch::ReadTerminal:
        return showModal<frmReadTmaker>(owner);
    case Launch::TerminalOptions:
        return m_services.terminalOptions->show(owner);
    case Launch::Columns:
        return showModal<frmColumns>(owner);
    // The cast gives null when the installed pager is not a DirectorPager, and the dialog is then
    // built with no pager.
    case Launch::GeneralOptions: {
        // The program's pager is the installed one; the pager tab works without it.
        frmOptionsGeneral dialog(dynamic_cast<DirectorPager*>(&PagerMessages::current()), owner);
        OptionsWindowWhileShown shown(dialog);
        // Makes the adapter the services' general options window, through which DirectorCallsPanel
        // passes on the transmitter's state. The order of the three locals matters: this one goes
        // first at the end of the block, then the adapter, then the dialog, so the service never
        // points to a destroyed object.
        const ScopedService shownSet(m_services.generalOptions, shown);
        RunModal(dialog);
        return;
    }
    case Launch::AppSettings: {
        frmAppSettings dialog(DefaultAppLinkSettings(), owner);
        RunModal(dialog);
        return;
    }
    case Launch::About:
        return showModal<frmAbout>(owner);
    // Every present value has its case, so this answers for one added to the enum without a case
    // here.
    default:
        tellNotAvailable();
    }
}

DialogLauncher& DialogLauncher::fallback() {
    // Created at the first call and shared by all callers, who must not delete it. It has no
    // state, so sharing has no side effects.
    static NoDialogLauncher launcher;
    return launcher;
}

} // namespace tally
