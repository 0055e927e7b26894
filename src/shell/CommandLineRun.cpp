/*
 * Carries out a parsed command line as a fixed run of steps on the main window. Each step is
 * wrapped, so a TmError in one is shown and the next still starts. Steps pass results on through
 * the run object's flags: the server step sets m_tablesLoaded and m_sendHandRecords, which the
 * concurrent instance and the hand-record step use later. m_stopped ends the run early when the
 * director refuses the erase. The numbers given to guarded only label error messages and have no
 * effect on the order.
 */
#include "shell/CommandLineRun.h"

#include "common/Log.h"
#include "common/ProgramState.h"
#include "common/Settings.h"
#include "common/Texts.h"
#include "common/WindowPlacement.h"
#include "database/MovementCorrections.h"
#include "database/PlayerFiles.h"
#include "database/SessionHandle.h"
#include "database/SessionOpen.h"
#include "link/CommandSet.h"
#include "link/LinkState.h"
#include "link/ServerServices.h"
#include "platform/Error.h"
#include "platform/LongStep.h"
#include "platform/Paths.h"
#include "platform/PromptService.h"
#include "session/EffectiveSettings.h"
#include "session/ProvisioningWindows.h"
#include "session/provisioning/TableSelection.h"
#include "shell/CommandLine.h"
#include "shell/MainWindow.h"
#include "shell/ShellServices.h"

namespace tally {

namespace {

// The server type for which "/h" is honoured whatever the packet mode; other types need packet
// mode 1.
constexpr int kRecorder = 2;
const QString kWhere = QStringLiteral("basStartUp");

// One run of the command line: its steps, each guarded.
class CommandLineRun {
public:
    // The three references are kept, not copied, so the arguments must outlive the run. With "/r"
    // the sending steps are told not to show their reports.
    CommandLineRun(frmMain& window, const CommandLine& line, const QStringList& arguments)
        : m_window(window), m_line(line), m_arguments(arguments), m_showReport(!line.readResults) {}

    void run() {
        // Nothing ends the program or reads the base station between the steps or inside one:
        // the session's end, a close asked for and the main loop's ticks wait for the last step.
        // The steps hand themselves over to the director only for the start-up's questions
        // (the session's open, the erase, the terminal options, the app's sessions, the
        // analysis); a report of theirs is shown once they have all ended.
        const LongStep steps(StepKind::CommandLine);
        for (const QString& malformed : m_line.malformed)
            WriteErrorLog(QStringLiteral("ProcessCommandLineParameters; switch ignored, it is not "
                                         "of the form /f:[...] or /h:[...]: ") +
                          malformed);
        // Blank arguments end here. A line holding nothing but malformed switches is not blank and
        // still goes through the steps, which then find nothing set.
        if (m_line.empty())
            return;
        guarded(2, [this] { openSession(); });
        if (m_line.loadServer) {
            guarded(3, [this] { loadServer(); });
            // Only a refused erase stops the run, and with it "/pi", "/r", "/m", "/t" and app
            // logging. After a missing base station, a missing session, a failed reset or a
            // TmError, m_stopped is still false and the later steps go on.
            if (m_stopped)
                return;
            guarded(7, [this] { loadPlayerFile(); });
            guarded(71, [this] { publishToApp(); });
        }
        guarded(72, [this] { sendHandRecords(); });
        // The new instance is told whether the tables were loaded in this run: false without "/s",
        // after a failed reset, or when the load threw.
        guarded(8, [this] {
            if (m_line.startPartner)
                services().concurrentInstance->start(m_tablesLoaded, m_arguments);
        });
        guarded(9, [this] {
            if (m_line.readResults && StationLink.ServerFound && OpenSession.SessionOpen)
                services().intake->setServerReadStatus(1);
        });
        // Minimising waits for a connected server and is skipped when the terminal options are set
        // to be shown.
        guarded(10, [this] {
            if (m_line.minimised && !GetShowOptions() && ProgramStatus.ServerConnected) {
                m_window.showMinimized();
                m_window.booRestoreAfterMinimized = true;
            }
        });
        // "/t3" selects tab 3 and "/t9" was already turned into 5 by the parser; without "/t" the
        // current tab stays.
        guarded(11, [this] {
            if (m_line.resultTab)
                m_window.selectResultTab(*m_line.resultTab);
        });
        guarded(12, [this] {
            if (m_line.appLogMode)
                ProgramStatus.AppLogMode = true;
        });
    }

private:
    const ShellServices& services() const { return m_window.services(); }

    // Catches TmError only; any other exception leaves the whole run. Guards may be nested: an
    // error in step 5 inside loadServer is reported as ETID=5 and step 6 follows, whereas without
    // the inner guard it would end loadServer as ETID=3.
    template <typename Step> void guarded(int etid, const Step& step) {
        try {
            step();
        } catch (const TmError& error) {
            ShowErrorMessage(error.number(), error.description(), kWhere,
                             QStringLiteral("ProcessCommandLineParameters; ETID=") +
                                 QString::number(etid));
        }
    }

    void openSession() {
        if (!m_line.sessionPath)
            return;
        // The hand-over lasts as long as this object, so it must be declared before the call that
        // asks.
        const LongStep::HandOver asks;
        QString path = *m_line.sessionPath;
        ContinueSession(path);
    }

    void loadServer() {
        if (!StationLink.ServerFound)
            return;
        // A reset erases the results not read yet: without a session nothing could be loaded
        // again and nothing read.
        if (!OpenSession.SessionOpen) {
            WriteErrorLog(QStringLiteral("ProcessCommandLineParameters; ETID=3; /s without an "
                                         "open session: the base station is not reset"));
            return;
        }
        // The tests run left to right, so the question appears only for scoring program 1 with
        // results received. It must come before the reset, which cannot be undone.
        if (GetScoringProgram() == 1 && HasReceivedResults() && !eraseConfirmed()) {
            m_stopped = true;
            return;
        }
        // Without a completed reset no tables are loaded and m_sendHandRecords stays false, so
        // "/h" is dropped as well.
        if (ResetServerCommand().responseCode != ResponseCode::Done) {
            MsgBox(GetText(1041), PromptButtons::Ok, PromptIcon::Critical);
            return;
        }
        WriteProgramLog(GetText(709));
        guarded(4, [this] { showTerminalOptions(); });
        guarded(5, [this] { loadTables(); });
        guarded(6, [this] {
            if (StationLink.PacketMode != 1)
                return;
            services().provisioning->sendUpdatedPlayerNames(false);
            SendMovementFlags(GetPairsMoveAcrossField(), GetEWReturnHome());
        });
        guarded(61, [this] {
            // With "/h:[1,2]", server type 2 gives true in any packet mode, while another type in
            // packet mode 0 gives false. The sending itself waits until the player file and app
            // publication are done.
            m_sendHandRecords = m_line.handRecordSections &&
                                (GetServerType() == kRecorder || StationLink.PacketMode == 1);
            OpenSession.SessionDatabase.setProperty(QStringLiteral("SessionStatus"), 0);
        });
    }

    static bool eraseConfirmed() {
        const LongStep::HandOver asks;
        return MsgBox(QStringLiteral("The results file contains data. Are you sure you want to "
                                     "erase the server? Game data may be lost."),
                      PromptButtons::YesNo, PromptIcon::Exclamation, {}, 2) != PromptResult::No;
    }

    void showTerminalOptions() {
        if (!GetShowOptions())
            return;
        const LongStep::HandOver asks;
        RestoreForm(&m_window, true);
        services().terminalOptions->showForNewSession(&m_window);
    }

    void loadTables() {
        ProvisioningWindows& windows = ProvisioningWindows::current();
        windows.showOwnTables();
        // repaint draws at once instead of queuing a paint event, so the window is up to date
        // before the long load begins.
        m_window.repaint();
        windows.selectAllTables();
        QString report;
        UpdateSelectedTablesInServer(true, m_showReport, true, report);
        // Set last, so an exception from the load leaves it false.
        m_tablesLoaded = true;
    }

    void loadPlayerFile() {
        if (GetScoringProgram() != 1 || ProgramStatus.ConcurrentInstanceMode ||
            !GetACBLscoreLoadPlayerDB())
            return;
        const QString folder = GetACBLscoreClubPlayernLocation();
        LoadACBLPlayerDatabase(JoinPath(folder, QStringLiteral("\\Playern.dat")),
                               SessionPlayerList);
    }

    void publishToApp() {
        if (!GetAppPublication())
            return;
        // The reference is taken only after the publication setting was found on.
        AppPublication& app = *services().appPublication;
        if (GetShowSessionWindow()) {
            m_window.showMaximized();
            // Ends with this block, so the upload below runs without a hand-over.
            const LongStep::HandOver asks;
            app.showSessionsDialogForNewSession(&m_window);
        }
        app.showUploadStatusWindow(&m_window);
        if (app.initializeCommunication(true))
            app.uploadNewSessions();
        else
            WriteErrorLog(QStringLiteral("basStartup.ProcessCommandLineParameters error; ETID=71; "
                                         "Initialize communication failed, session upload "
                                         "cancelled"));
        // Reached after a failed initialization too, so the status window does not stay open.
        app.closeUploadStatusWindowLater();
    }

    void sendHandRecords() {
        if (!m_sendHandRecords)
            return;
        HandRecordSending& handRecords = *services().handRecords;
        if (GetAnalyseNewHandrecord()) {
            // Whether to overwrite the analysis is asked before the analysis begins.
            const LongStep::HandOver asks;
            handRecords.analyseHandRecords();
        }
        // m_sendHandRecords is true only when "/h" had a value, so the dereference is valid. The
        // added comma ends the last number like the others: "1,2" becomes "1,2,".
        handRecords.sendHandRecordsForSections(*m_line.handRecordSections + QLatin1Char(','),
                                               m_showReport);
    }

    frmMain& m_window;
    const CommandLine& m_line;
    const QStringList& m_arguments;
    const bool m_showReport;
    bool m_tablesLoaded = false;
    bool m_sendHandRecords = false;
    bool m_stopped = false; // the director kept the base station's results
};

} // namespace

void ProcessCommandLineParameters(frmMain& window, const CommandLine& line,
                                  const QStringList& arguments) {
    // A temporary object per call, so the flags start at false each time.
    CommandLineRun(window, line, arguments).run();
}

} // namespace tally
