#include "shell/MainLoop.h"

#include "appserver/RankingsPublication.h"
#include "common/Log.h"
#include "common/ProgramState.h"
#include "common/Settings.h"
#include "common/Texts.h"
#include "database/MovementCorrections.h"
#include "database/SessionHandle.h"
#include "database/SessionSchema.h"
#include "link/LinkState.h"
#include "link/ServerServices.h"
#include "platform/Error.h"
#include "platform/LongStep.h"
#include "platform/PromptService.h"
#include "platform/WindowWait.h"
#include "session/LiveSessionState.h"
#include "session/OwedStationCommands.h"
#include "session/SectionTable.h"
#include "session/intake/SessionStatus.h"
#include "shell/ShellServices.h"
#include "shell/ShellState.h"

#include <QApplication>
#include <QPointer>
#include <QScopeGuard>
#include <utility>

namespace tally {

namespace {
// A window cannot be shown while a modal box is displayed (raised by a status window that the
// rankings publication opens).
constexpr long kNoModelessWhileModal = 401;
constexpr int16_t kRankingsStep = 6;

// A tick of either timer: a step of the program's own, so that a close asked for inside it (the
// program closing by itself among them) is kept and runs after it, and `TimerBusy` for its
// length, with the step and not beside it. A tick that runs inside another keeps the outer
// one's mark.
class TimerTick {
public:
    TimerTick() = default;
    TimerTick(const TimerTick&) = delete;
    TimerTick& operator=(const TimerTick&) = delete;

private:
    const LongStep m_step{StepKind::MainLoopTick};
    const ScopedFlag m_busy{ShellStatus.TimerBusy};
};
} // namespace

MainLoop::MainLoop(LoopHost& host, const ShellServices& services, QObject* parent)
    : QObject(parent), m_host(host), m_services(services) {
    m_communication.setObjectName(QStringLiteral("timServerCommunication"));
    m_detection.setObjectName(QStringLiteral("timDetectServer"));
    m_communication.setInterval(500);
    m_detection.setInterval(15000);
    connect(&m_communication, &QTimer::timeout, this, &MainLoop::timServerCommunication_Timer);
    connect(&m_detection, &QTimer::timeout, this, &MainLoop::timDetectServer_Timer);
}

void MainLoop::timServerCommunication_Timer() {
    // Nothing of the loop runs inside a long step of the program's own or a wait on the
    // window's thread (but for the app server's answer), another tick among them: the tick is kept
    // and runs once after the step, unless the timer was stopped meanwhile (the program is ending,
    // the session closed).
    if (LongStep::ticksHeld()) {
        LongStep::afterSteps(QStringLiteral("the main loop's tick"),
                             [loop = QPointer<MainLoop>(this)] {
                                 if (loop && loop->m_communication.isActive())
                                     loop->timServerCommunication_Timer();
                             });
        return;
    }
    const TimerTick tick;
    m_communication.stop();
    const auto outerStep = qScopeGuard([this, step = m_step] { m_step = step; });
    m_step = 0;
    const bool reading = NextTickReads;
    try {
        bool closeNow = false;
        bool autoClose = false;
        bool sessionFinished = false;
        if (!NextTickReads) {
            const Housekeeping found = housekeeping();
            if (found.serverLost)
                return;
            closeNow = found.closeNow;
        } else {
            sessionFinished = readTick();
        }

        m_step = 4;
        if (sessionFinished) {
            m_services.intake->sessionEndActedOn();
            bool shutDownNow = false;
            GetShutDownRequest(autoClose, shutDownNow);
            closeNow = closeNow || shutDownNow;
            if (GetAppPublication())
                publishEndOfSession();
        }

        m_step = 5;
        if (closeNow || autoClose) {
            if (m_endOfSessionUploading) {
                // The final standings and the finishing of the app sessions go first.
                m_closeAfterUploads = true;
            } else {
                closeByItself();
                return;
            }
        }

        m_step = kRankingsStep;
        if (OpenSession.SessionOpen) {
            ++RankingsTicks;
            if (RankingsTicks > 110 && m_host.onlyMainWindowOpen()) {
                RankingsTicks = 0;
                m_services.rankings->publish(true, statusWindowAllowed());
            }
        }

        m_step = 7;
        if (m_toldFailure && m_toldFailure->reading == reading)
            m_toldFailure.reset();
        m_communication.start();
        if (m_recordsLeft || m_rowsLeft)
            nextTickSoon();
    } catch (const RankingsPublicationError& error) {
        tickFailed(error, error.step(), reading);
    } catch (const TmError& error) {
        tickFailed(error, 0, reading);
    }
}

void MainLoop::tickFailed(const TmError& error, int publicationStep, bool reading) {
    QApplication::beep();
    if (error.number() == kNoModelessWhileModal && m_step == kRankingsStep) {
        m_services.appPublication->closeUploadStatusWindow();
    } else {
        const QString line =
            QStringLiteral("ServerComTimer error; ETID=") + QString::number(m_step) +
            QStringLiteral("; LR_ETID=") + QString::number(publicationStep) +
            QStringLiteral("; ErrNr=") + QString::number(error.number()) +
            QStringLiteral("; ErrDesc=") + error.description();
        if (!m_toldFailure || m_toldFailure->line != line) {
            WriteErrorLog(line);
            m_toldFailure = ToldFailure{line, reading};
        }
        NextTickReads = false;
    }
    m_communication.start();
}

MainLoop::Housekeeping MainLoop::housekeeping() {
    m_step = 1;
    NextTickReads = true;
    const bool answered = !ShowServerBatteryLevel().failed();
    m_host.showBatteryLevel();
    if (!answered) {
        m_step = 11;
        m_detection.start();
        WriteProgramLog(GetText(703));
        if (NobodyToAnswer()) { // nobody sees the window's connection state
            WriteUnseenLines(GetText(703));
            m_lossWrittenUnseen = true;
        }
        if (m_services.intake->retrievalActive())
            RunningSession.ResumeRetrievalAfterReconnect = true;
        m_host.detectServer(false);
        return {.serverLost = true};
    }

    m_step = 12;
    Housekeeping found;
    if (!OpenSession.SessionOpen)
        return found;
    bool autoShutDown = false; // acted on only at the end of the session
    GetShutDownRequest(autoShutDown, found.closeNow);
    if (m_host.onlyMainWindowOpen())
        sessionHousekeeping();
    return found;
}

void MainLoop::sessionHousekeeping() {
    SessionProvisioning& provisioning = *m_services.provisioning;
    AppPublication& app = *m_services.appPublication;

    m_rowsLeft = false;
    m_step = 13;
    if (!TableUpdatesPending) {
        TableUpdateWait = 0;
        TableUpdatesPending = provisioning.hasPendingTableUpdates();
    }
    if (TableUpdatesPending)
        ++TableUpdateWait;

    m_step = 14;
    if (TableUpdateWait > 3) {
        TableUpdateWait = 0;
        TableUpdatesPending = false;
        if (GetAskForSitoutPair())
            AnalyseSitouts();
        EnsureSessionRecords();
        LoadSectionTable();
        provisioning.processTableUpdateRequests();
    }

    m_step = 15;
    const bool appPublication = GetAppPublication();
    if (!TableUpdatesPending && (StationLink.PacketMode == 1 || appPublication)) {
        const QList<int16_t> sections = provisioning.sendUpdatedPlayerNames(false);
        if (appPublication && !sections.isEmpty()) {
            QList<PlayersTarget> targets;
            for (const int16_t section : sections) {
                const SectionEntry& entry = RunningSession.SectionTable[section];
                if (entry.ShowInApp)
                    targets.push_back({entry.GUID, section, 0});
            }
            app.uploadPlayers(targets, QStringLiteral("scoring program"));
        }
    }

    m_step = 16;
    if (RunningSession.ConcurrentInstanceStarted || ProgramStatus.ConcurrentInstanceMode) {
        if (++PartnerResultTicks >= 10) {
            PartnerResultTicks = 0;
            // Rows left for the next call: the next housekeeping tick sends them.
            if (StationLink.ServerFound && app.processExternalUpdates(false)) {
                PartnerResultTicks = 10;
                m_rowsLeft = true;
            }
        }
    }

    m_step = 17;
    if (++ScoringProgramResultTicks >= 15) {
        ScoringProgramResultTicks = 0;
        if (StationLink.ServerFound && app.processExternalUpdates(true)) {
            ScoringProgramResultTicks = 15;
            m_rowsLeft = true;
        }
    }

    m_step = 18;
    if (++UploadQueueTicks >= 10) {
        UploadQueueTicks = 0;
        if (app.queuePending())
            app.initiateQueue(false);
    }

    m_step = 19;
    // What a director's action wrote to the session and the base station did not take yet.
    SendOwedStationCommands();
}

bool MainLoop::readTick() {
    ResultIntake& intake = *m_services.intake;
    m_step = 2;
    if (!intake.retrievalActive() && OpenSession.SessionOpen && ProgramStatus.ServerConnected)
        intake.setServerReadStatus(1);

    m_step = 3;
    NextTickReads = false;
    // Results are stored only into an open session: reading switched on before the session
    // closed waits for the next one.
    bool sessionFinished = false;
    m_recordsLeft = intake.retrievalActive() && OpenSession.SessionOpen &&
                    intake.readServerData(sessionFinished);
    return sessionFinished;
}

void MainLoop::nextTickSoon() {
    // Asked for in the main loop's turn after the next: in each turn the window system's events
    // (the director's input, a close) come after the calls for later, and in a turn whose call
    // ran a wait they are all held back (the loop goes on excluding input after the wait), so a
    // tick asked for in the very next turn would hold the director's input for as long as
    // records keep coming. The turn between takes it.
    WindowWait::later(this, [this] {
        WindowWait::later(this, [this] {
            // Not when the timer was stopped meanwhile (the program is ending, the session
            // closed).
            if (m_communication.isActive())
                timServerCommunication_Timer();
        });
    });
}

void MainLoop::publishEndOfSession() {
    m_endOfSessionUploading = true;
    try {
        m_services.rankings->publish(false, statusWindowAllowed(), [this] {
            m_services.appPublication->finishAppSessions(false, [this] {
                m_endOfSessionUploading = false;
                if (m_closeAfterUploads)
                    closeByItself();
            });
        });
    } catch (const TmError&) {
        m_endOfSessionUploading = false; // nothing follows a publication that failed
        throw;
    }
}

std::function<bool()> MainLoop::statusWindowAllowed() const {
    return [this] { return m_host.onlyMainWindowOpen(); };
}

void MainLoop::closeByItself() {
    m_closeAfterUploads = false;
    m_communication.stop();
    // Inside a tick the close is kept until the tick has ended, and `TimerBusy` with it.
    m_host.closeByItself();
}

void MainLoop::stationFound(const QString& logLine) {
    if (std::exchange(m_lossWrittenUnseen, false))
        WriteUnseenLines(logLine);
}

void MainLoop::timDetectServer_Timer() {
    if (LongStep::ticksHeld() || m_host.baseStationWindowOpen() || ShellStatus.DetectionRunning)
        return;
    const TimerTick tick;
    if (!GetDisableServer())
        m_host.detectServer(false);
}

} // namespace tally
