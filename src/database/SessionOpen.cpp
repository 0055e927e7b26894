#include "database/SessionOpen.h"

#include "common/DialogHelpers.h"
#include "common/FileHelpers.h"
#include "common/Log.h"
#include "common/ProgramState.h"
#include "common/Settings.h"
#include "common/Texts.h"
#include "common/ValueCrypto.h"
#include "database/DatabaseRepair.h"
#include "database/DatabaseUtilities.h"
#include "database/MovementCorrections.h"
#include "database/SavedQueries.h"
#include "database/SessionDatabaseSettings.h"
#include "database/SessionHandle.h"
#include "database/SessionOpenHooks.h"
#include "database/SessionSchema.h"
#include "database/UpdatedBoards.h"
#include "platform/db/LockWait.h"
#include "platform/DiskIo.h"
#include "platform/FileGate.h"
#include "platform/PostedMessages.h"
#include "platform/PromptService.h"
#include "platform/db/DaoError.h"
#include "platform/db/Database.h"

#include <optional>

namespace tally {

namespace {

SessionDatabaseSettings& settingsView() {
    static SessionDatabaseSettings view;
    return view;
}

template <typename... Args, typename Hook> void call(const Hook& hook, Args&&... args) {
    if (hook)
        hook(std::forward<Args>(args)...);
}

// The scoring program's own tables: a file without them is no session database.
const QStringList SessionTables = {QStringLiteral("Section"), QStringLiteral("Tables"),
                                   QStringLiteral("RoundData"), QStringLiteral("ReceivedData"),
                                   QStringLiteral("Clients")};

// The steps of the open, in order. A failed step may be run again and the open carries on
// from there.
enum Step {
    ChooseFile = 1,
    CheckFile,
    OpenFile,
    ReadClient,
    RegisterComputer,
    Upgrade,
    ReadClientSettings,
    CountQueries,
    ScoreUploadQueries,
    TableGroups,
    SectionTable,
    RoundBoards,
    SessionStatus,
    ChangedBoards,
    UploadQueue,
    OnTheDisk,
    BindGrids,
    MarkOpen,
    SessionMenus,
    FilterControls,
    AppUploadMenu,
    LogOpen,
    DirectorCalls,
    Sitouts,
    Done
};

class SessionOpener {
public:
    explicit SessionOpener(QString& path) : m_path(path) {}

    void run() {
        // No result is read while a session opens: a lock another instance holds to upgrade the
        // same new file is waited for as long as the connection's lock wait allows.
        const db::LockWait::Uncapped wholeLimit;
        int step = ChooseFile;
        while (step != Done) {
            try {
                if (!runStep(Step(step)))
                    return;
                ++step;
            } catch (const TmError& error) {
                switch (handleFailure(error)) {
                case Outcome::Retry:
                    break;
                case Outcome::Reopen:
                    step = OpenFile;
                    break;
                case Outcome::GiveUp:
                    abandon(Step(step));
                    return;
                }
            }
        }
    }

private:
    enum class Outcome { Retry, Reopen, GiveUp };

    // False when the open ends here without a session (cancelled or refused).
    bool runStep(Step step) {
        const SessionOpenHooks& hooks = SessionOpenHooks::current();
        switch (step) {
        case ChooseFile:
            return chooseFile();
        case CheckFile:
            if (DoesFileExist(m_path))
                return true;
            MsgBox(GetText(1056) + u' ' + m_path + u'.', PromptButtons::Ok, PromptIcon::Critical);
            return false;
        case OpenFile:
            return openFile();
        case ReadClient:
            OpenSession.ThisClientID =
                GetClientID(OpenSession.SessionDatabase, GetLocalComputerName());
            return true;
        case RegisterComputer:
            return registerComputer();
        case Upgrade:
            UpgradeSessionDatabase();
            return true;
        case ReadClientSettings:
            OpenSession.UseSessionSettings = GetClientUsesSessionSettings();
            return true;
        case CountQueries:
            CreateResultCountQueries();
            return true;
        case ScoreUploadQueries:
            CreateScoreUploadQueries();
            return true;
        case TableGroups:
            call(hooks.normaliseTableGroups);
            return true;
        case SectionTable:
            call(hooks.loadSectionTable);
            return true;
        case RoundBoards:
            call(hooks.loadRoundBoards);
            return true;
        case SessionStatus:
            AddDatabaseProperty(OpenSession.SessionDatabase, QStringLiteral("SessionStatus"), 3, 0);
            return true;
        case ChangedBoards:
            OpenSession.UpdatedBoards = std::make_unique<cUpdatedBoards>();
            return true;
        case UploadQueue:
            call(hooks.createAppUploadQueue);
            return true;
        case OnTheDisk:
            // Every commit of the steps before at once, on the sync thread: waited for one by
            // one, each holds the window for as long as the disk takes.
            m_batched.reset();
            RunDiskWait(db::DiskSync(OpenSession.SessionDatabase));
            return true;
        case BindGrids:
            call(hooks.bindSessionGrids, m_path);
            return true;
        case MarkOpen:
            OpenSession.SessionOpen = true;
            return true;
        case SessionMenus:
            call(hooks.setSessionMenuState, true, m_path);
            return true;
        case FilterControls:
            call(hooks.enableResultFilterControls, true);
            return true;
        case AppUploadMenu:
            call(hooks.enableAppUploadMenu);
            return true;
        case LogOpen:
            logOpen();
            return true;
        case DirectorCalls:
            call(hooks.resumeDirectorCalls);
            return true;
        case Sitouts:
            if (GetAskForSitoutPair())
                AnalyseSitouts();
            return true;
        case Done:
            break;
        }
        return true;
    }

    bool chooseFile() {
        if (!m_path.isEmpty())
            return true;
        m_path = ShowFileDialog(GetText(1490) + QStringLiteral(" (*.tsd)|*.tsd"),
                                GetSessionFileLocation(), {}, 0, GetText(1491), true);
        if (m_path.isEmpty())
            return false;
        const QString folder = GetParentFolder(m_path);
        if (!folder.isEmpty())
            rememberFolder(folder);
        return true;
    }

    // The folder the next open starts in. A settings file that cannot be written says nothing
    // of the session, which opens all the same: the failure is told as what it is.
    static void rememberFolder(const QString& folder) {
        try {
            SaveSetting(SettingKeys::SessionFileLocation, folder);
        } catch (const TmError& error) {
            WriteErrorLog(ErrorLogText(QStringLiteral("ContinueSession"), error));
            Notice(error.description() +
                       QStringLiteral(". The session is opened all the same; the next open does "
                                      "not start in its folder."),
                   PromptIcon::Exclamation);
        }
    }

    // The file is opened only when it is a session database; any other file is refused as
    // it was found, without a word written to it.
    bool openFile() {
        db::OpenOptions options;
        options.requiredTables = SessionTables;
        try {
            m_batched.reset();
            OpenSession.SessionDatabase = db::Database::openUnlessHeld(m_path, options);
        } catch (const TmError& error) {
            if (error.number() != ErrorNumber::InputNotFound)
                throw;
            logFailure(error);
            MsgBox(QStringLiteral("The file ") + m_path +
                       QStringLiteral(" is not a Tallymaker session database. It has not been "
                                      "opened, and nothing in it has been changed."),
                   PromptButtons::Ok, PromptIcon::Critical);
            return false;
        }
        SessionSettingsSource::install(&settingsView());
        m_batched.emplace(OpenSession.SessionDatabase);
        return true;
    }

    bool registerComputer() {
        if (OpenSession.ThisClientID != 0)
            return true;
        if (GetProgramMode() != 0 && MsgBox(GetText(1060), PromptButtons::YesNo,
                                            PromptIcon::Question) != PromptResult::Yes) {
            closeFile();
            return false;
        }
        // Another instance on this computer may be registering it at this moment: under the
        // write lock the row is looked for again, and added only when it is still missing.
        db::Transaction registration(OpenSession.SessionDatabase);
        if (GetClientID(OpenSession.SessionDatabase, GetLocalComputerName()) == 0)
            RegisterClient(OpenSession.SessionDatabase);
        registration.commit();
        OpenSession.ThisClientID = GetClientID(OpenSession.SessionDatabase, GetLocalComputerName());
        return true;
    }

    void logOpen() {
        const bool access97 =
            GetDatabaseProperty(OpenSession.SessionDatabase, QStringLiteral("Version"))
                .toString() == QLatin1String("3.0");
        WriteProgramLog(GetText(424) + u' ' + m_path + QStringLiteral(" (") +
                        (access97 ? QStringLiteral("Access97") : QStringLiteral("Access2000")) +
                        QStringLiteral(" format)"));
    }

    static void logFailure(const TmError& error) {
        WriteLogLine(QStringLiteral("\\ErrLog.log"),
                     QStringLiteral("ETID=ContinueSession;  ErrNr=") +
                         QString::number(error.number()) + QStringLiteral("; ErrDesc=") +
                         error.description());
    }

    Outcome handleFailure(const TmError& error) {
        const long number = error.number();
        if (number == ErrorNumber::UnrecognizedFormat && !m_repaired)
            return offerRepair();
        logFailure(error);
        // A file the scoring program holds shows as in use, or as locked to a statement.
        const bool locked = number == ErrorNumber::FileInUse ||
                            number == ErrorNumber::CannotLockFile || number == ErrorNumber::Locked;
        const QChar cr(13);
        const QString text =
            (locked ? QStringLiteral("An error has occurred while opening the Tallymaker database "
                                     "file. The file may be locked by the scoring program while "
                                     "creating the file.")
                    : QStringLiteral("An error has occurred while opening the Tallymaker database "
                                     "file and preparing Tallymaker Control.")) +
            cr + QStringLiteral("Error number: ") + QString::number(number) + cr +
            QStringLiteral("Description: ") + error.description() + cr + cr +
            QStringLiteral("Press Yes to try again opening the file, press No to abort.");
        if (MsgBox(text, PromptButtons::YesNo, PromptIcon::Critical) == PromptResult::Yes)
            return Outcome::Retry;
        MsgBox(QStringLiteral("File has not been opened."), PromptButtons::Ok,
               PromptIcon::Exclamation);
        m_showNoSession = !locked;
        return Outcome::GiveUp;
    }

    // A file the engine does not recognise is offered for repair once; the repaired file is
    // opened afresh.
    Outcome offerRepair() {
        // The repair replaces the file with what the engine can still read of it: the director's
        // to decide, never the program's.
        if (PromptService::current().message({GetText(1097), QString(), PromptButtons::YesNo,
                                              PromptIcon::Critical, 1, 2}) != PromptResult::Yes)
            return Outcome::GiveUp;
        if (RepairDatabase(true, m_path, false) != RepairSucceeded)
            return Outcome::GiveUp;
        m_repaired = true;
        return Outcome::Reopen;
    }

    // Undoes what the steps before `failed` did, so that no session is left half open.
    void abandon(Step failed) {
        const SessionOpenHooks& hooks = SessionOpenHooks::current();
        OpenSession.SessionOpen = false;
        if (m_showNoSession || failed > SessionMenus)
            call(hooks.setSessionMenuState, false, QString());
        if (failed > FilterControls)
            call(hooks.enableResultFilterControls, false);
        if (failed > BindGrids)
            call(hooks.releaseSessionGrids);
        if (failed > UploadQueue)
            call(hooks.releaseAppUploadQueue);
        if (failed > RoundBoards)
            call(hooks.eraseRoundBoards);
        OpenSession.UpdatedBoards.reset();
        closeFile();
    }

    static void closeFile() {
        OpenSession.SessionDatabase.close();
        SessionSettingsSource::install(nullptr);
    }

    QString& m_path;
    // The steps' commits do not wait for the disk one by one: OnTheDisk makes them durable
    // together.
    std::optional<db::UnsyncedCommits> m_batched;
    bool m_repaired = false;
    // The main window is put in its no-session state when the open is given up.
    bool m_showNoSession = false;
};

} // namespace

void ContinueSession(QString& path) {
    SessionOpener(path).run();
}

void CloseSessionDatabase() {
    const SessionOpenHooks& hooks = SessionOpenHooks::current();
    if (ProgramStatus.ServerConnected)
        call(hooks.setServerReadStatus, int16_t(2));
    OpenSession.SessionDatabase.close();
    call(hooks.releaseSessionGrids);
    call(hooks.eraseRoundBoards);
    OpenSession.SessionOpen = false;
    SessionSettingsSource::install(nullptr);
    call(hooks.setSessionMenuState, false, QString());
    call(hooks.enableResultFilterControls, false);
    WriteProgramLog(GetText(425));
    OpenSession.UpdatedBoards.reset();
    call(hooks.releaseAppUploadQueue);
    ResetCrypto();
}

bool GetClientUsesSessionSettings() {
    const QString field = QStringLiteral("UseTSDSettings");
    if (!FieldExists(OpenSession.SessionDatabase.tableDef(QStringLiteral("Clients")), field))
        return false;
    db::Recordset clients = OpenSession.SessionDatabase.openDynaset(db::TableRows{
        QStringLiteral("Clients"), QStringLiteral(R"("ID"=?)"), {OpenSession.ThisClientID}});
    return !clients.eof() && clients[field].toBool();
}

int16_t DeleteFileGetError(const QString& path) {
    if (const auto failure = RemoveFile(path))
        return int16_t(FileFailureOf(*failure, path).number);
    return 0;
}

} // namespace tally
