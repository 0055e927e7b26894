/*
 * Sends sessions to the app server part by part: the chosen rows are read into memory, then each
 * session is created and its sections and players, movement, deals and analyses follow, as the
 * flags ask. A refused request comes back as a result and lets the run continue, while an
 * exception travels up to UploadNewSessionToAppServer and ends the run. A step number follows the
 * work so that the error-log line can name the place. Missing analyses are made before the
 * analysis list is built, so the order of those two calls matters.
 */
#include "appserver/UploadNewSessionToAppServer.h"

#include "appserver/basAppServerCommunicator.h"
#include "common/Log.h"
#include "common/Settings.h"
#include "common/TextHelpers.h"
#include "common/Texts.h"
#include "database/SessionHandle.h"
#include "database/SessionsDialog.h"
#include "handrecords/DealAnalysis.h"
#include "platform/Error.h"
#include "platform/PostedMessages.h"
#include "platform/PromptService.h"
#include "platform/VbHelpers.h"
#include "platform/db/Database.h"

#include <QDate>
#include <QTime>
#include <exception>
#include <vector>

namespace tally {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kStarted = QStringLiteral(".....");
// Where a failure of the sections, players and movement upload is located.
const QString kSectionsPlayersMovement = QStringLiteral("uploadSectionsPlayersMovement");

// The server's code in a refusal: the three characters before the last one of the last
// message (each message ends with CR LF), read as a number; 0 when they are none.
int errorCodeOf(const QString& errorText) {
    // With a text ending in "(103)" and CR LF, the last six characters are "103)", CR and LF, and
    // the first three of them give 103.
    return int(Val(errorText.right(6).left(3)));
}

} // namespace

// Where a list goes in the initialize-session request and how its upload is reported.
struct AppSessionUpload::ListUpload {
    // The slot decides which list argument of InitializeSession gets the items; the other one
    // stays null.
    enum class Slot { HandRecords, BoardAnalysis };
    Slot slot;
    int startText;
    QString appLogText; // GUID, count, success
    // True for the hand records alone: the analysis upload shows a plain failure even when the
    // client itself failed.
    bool reportsProgramFailure;
    // Called when the caller brought no items; section 0 and board 0 ask for the session as a
    // whole.
    AppItemList (*build)(const QString& sessionGuid, int16_t section, int16_t board);
};

// A copy of one session's row that stays usable after the recordset is closed.
struct AppSessionUpload::SessionRow {
    QString guid;
    QString name;
    QDate date;
    QTime time;
};

// The communicator and the status receiver are held by reference, so both must outlive this
// object.
AppSessionUpload::AppSessionUpload(basAppServerCommunicator& communicator,
                                   AppUploadServices& status, LowestBoardSource lowestBoard,
                                   DealEvaluatorFactory createEvaluator)
    : m_communicator(communicator), m_status(status), m_lowestBoard(std::move(lowestBoard)),
      m_createEvaluator(std::move(createEvaluator)) {}

void AppSessionUpload::status(bool requestResult, const QString& text, bool programFailure) {
    m_status.updateStatus(requestResult, text, {}, programFailure);
}

// Runs one upload as `list` describes it: status line, list, request, result line, app log.
// Building the list may throw after the first status line is out; then neither the result line nor
// the app-log line is written.
bool AppSessionUpload::uploadList(const ListUpload& list, bool writeAppLog, bool showStatus,
                                  const QString& sessionGuid, std::optional<AppItemList>& items,
                                  int& count) {
    if (showStatus)
        status(true, GetText(list.startText) + kStarted, false);
    // The list is built into the caller's optional, so it is still there after the return and a
    // second call with it would not build it again.
    if (!items)
        items = list.build(sessionGuid, 0, 0);
    const bool handRecords = list.slot == ListUpload::Slot::HandRecords;
    // One list pointer is set and the others are null, which leaves those parts out of the request
    // instead of sending them empty.
    const AppCallResult result = m_communicator.InitializeSession(
        GetClubNumber(), GetAppPassword(), sessionGuid, nullptr, nullptr,
        handRecords ? &*items : nullptr, handRecords ? nullptr : &*items, nullptr);
    const bool sent = result.accepted;
    count = int(items->size());
    // An empty list shows text 767 whatever the server answered; otherwise 760 stands for
    // acceptance and 770 for failure. The flag beside the text still tells the request's own
    // result.
    if (showStatus)
        status(sent,
               GetText(items->isEmpty() ? 767
                       : sent           ? 760
                                        : 770) +
                   kCrLf,
               list.reportsProgramFailure && result.programFailure);
    if (writeAppLog)
        WriteAppLog(list.appLogText.arg(sessionGuid).arg(count).arg(BoolText(sent)));
    return sent;
}

bool AppSessionUpload::UploadHandRecords(bool writeAppLog, bool showStatus,
                                         const QString& sessionGuid,
                                         std::optional<AppItemList>& items, int& count) {
    static const ListUpload list{
        ListUpload::Slot::HandRecords, 765,
        QStringLiteral("Hand records uploaded; GUID=%1; colhandrecord.count=%2; success=%3"), true,
        GetHandRecordCollection};
    return uploadList(list, writeAppLog, showStatus, sessionGuid, items, count);
}

bool AppSessionUpload::UploadBoardAnalysis(bool writeAppLog, bool showStatus,
                                           const QString& sessionGuid,
                                           std::optional<AppItemList>& items, int& count) {
    static const ListUpload list{
        ListUpload::Slot::BoardAnalysis, 766,
        QStringLiteral("Board analysis uploaded; GUID=%1; colboardanalysis.count=%2; success=%3"),
        false, GetBoardAnalysisCollection};
    return uploadList(list, writeAppLog, showStatus, sessionGuid, items, count);
}

// Gives its caller no result: a refusal goes to the app log and the status window, and the run
// still sends the session's other parts.
void AppSessionUpload::createSession(bool showStatus, const SessionRow& session) {
    if (showStatus)
        status(true, GetText(761) + QLatin1Char(' ') + session.name + kStarted, false);
    WriteAppLog(QStringLiteral("Start uploading session to app server; GUID=") + session.guid);
    QString errorText;
    const bool created =
        m_communicator.CreateSession(GetClubNumber(), GetAppPassword(), session.guid, session.name,
                                     session.date, session.time, GetAppVersion(true), errorText);
    // errorText is filled when the call fails, so the code is looked up just in that case.
    const int code = created ? 0 : errorCodeOf(errorText);
    QString line = QStringLiteral("Session uploaded to Tallymaker app server; GUID=") +
                   session.guid + QStringLiteral("; success=") + BoolText(created);
    if (!created)
        line += QStringLiteral("; error=") + QString::number(code);
    WriteAppLog(line);
    if (!showStatus)
        return;
    // Code 103 has a text of its own, 763; another code is shown as a number behind text 770, for
    // instance "(error 57)".
    if (created)
        status(true, GetText(760) + kCrLf, false);
    else if (code == 103)
        status(false, GetText(763) + kCrLf, false);
    else
        status(false, GetText(770) + QStringLiteral(" (error %1)").arg(code) + kCrLf, false);
}

bool AppSessionUpload::uploadSectionsPlayersMovement(bool showStatus, const QString& sessionGuid,
                                                     bool programFailure) {
    // Captures programFailure by reference, so the second call also reports a client failure found
    // in the first request.
    const auto completion = [&](bool sent) {
        if (showStatus)
            status(sent, GetText(sent ? 760 : 770) + kCrLf, programFailure);
    };
    // A failure leaves with the step it happened at, for the run's error line.
    int step = 2;
    try {
        if (showStatus)
            status(true, GetText(762) + kStarted, false);
        // Step 2 covers reading the sections, step 3 the players and the request with both lists,
        // step 4 the movement.
        const AppItemList sections = GetSectionCollection(sessionGuid, 0);
        step = 3;
        const AppItemList players = GetPlayerCollection(sessionGuid, 0, 0);
        AppCallResult result =
            m_communicator.InitializeSession(GetClubNumber(), GetAppPassword(), sessionGuid,
                                             &sections, &players, nullptr, nullptr, nullptr);
        // Stays true once set: a client failure in an earlier request or session still marks the
        // result lines of later ones.
        programFailure = programFailure || result.programFailure;
        bool sent = result.accepted;
        completion(sent);
        WriteAppLog(QStringLiteral("Sections and players uploaded; GUID=%1; colsection.count=%2; "
                                   "colplayer.count=%3; success=%4")
                        .arg(sessionGuid)
                        .arg(sections.size())
                        .arg(players.size())
                        .arg(BoolText(sent)));

        step = 4;
        if (showStatus)
            status(true, GetText(764) + kStarted, false);
        const AppItemList movement = GetMovementCollection(sessionGuid, 0, m_lowestBoard);
        // The movement goes in a second request, even when the first one was refused.
        result = m_communicator.InitializeSession(GetClubNumber(), GetAppPassword(), sessionGuid,
                                                  nullptr, nullptr, nullptr, nullptr, &movement);
        programFailure = programFailure || result.programFailure;
        sent = result.accepted;
        completion(sent);
        WriteAppLog(QStringLiteral("Movement uploaded; GUID=%1; colmovement.count=%2; success=%3")
                        .arg(sessionGuid)
                        .arg(movement.size())
                        .arg(BoolText(sent)));
        return programFailure;
    } catch (const TmError& error) {
        // The error leaves with this method's name and step; the caller compares the name to know
        // that the step is to be taken over.
        throw error.at(kSectionsPlayersMovement, step);
    } catch (const std::exception& error) {
        // Other exceptions carry no step, so they are turned into a TmError that does.
        throw TmError(ErrorNumber::AutomationError, QString::fromLocal8Bit(error.what()),
                      kSectionsPlayersMovement, step);
    }
}

void AppSessionUpload::UploadNewSessionToAppServer(bool showStatus, bool create,
                                                   bool sectionsPlayersMovement, bool deals,
                                                   bool analyses, const QString& sessionGuid) {
    // Declared outside the try block so that the handlers can still use it. The lambda below holds
    // it by reference and logs the value it has when the failure is reported.
    int step = 0;
    const auto fail = [&step](long number, const QString& description) {
        WriteErrorLog(QStringLiteral("basAppDataOrganiser.UploadNewSessionToAppServer; ETID=%1; "
                                     "ErrNr=%2; ErrDesc=%3")
                          .arg(step)
                          .arg(number)
                          .arg(description));
        Notice(
            QStringLiteral("An error occurred while uploading data to the Tallymaker app server. "
                           "See error log file for error description."),
            PromptIcon::Critical);
    };
    try {
        QString sql =
            QStringLiteral(R"(SELECT "GUID", "Name", "Date", "Time", "ShowInApp" FROM "Session")");
        db::Params params;
        // An empty GUID means no filter. A given one is bound as a parameter, and its row still
        // has to pass the ShowInApp test (rows[4]) below, so a hidden session gives an empty run.
        if (!sessionGuid.isEmpty()) {
            sql += QStringLiteral(R"( WHERE "GUID"=?)");
            params << sessionGuid;
        }
        // The rows are read first: the analysis writes to the database while the run goes on.
        std::vector<SessionRow> sessions;
        {
            db::Recordset rows = OpenSession.SessionDatabase.openForwardOnly(
                sql + QStringLiteral(R"( ORDER BY "ID")"), params);
            for (; !rows.eof(); rows.moveNext())
                if (rows[4].toBool())
                    sessions.push_back({rows[0].toText(), rows[1].toText(),
                                        rows[2].toDateTime().date(), rows[3].toDateTime().time()});
        }

        bool programFailure = false;
        for (const SessionRow& session : sessions) {
            step = 1;
            if (create)
                createSession(showStatus, session);
            if (sectionsPlayersMovement)
                programFailure =
                    uploadSectionsPlayersMovement(showStatus, session.guid, programFailure);
            // Set even when no deals are wanted. Until here step is still 1, because steps 2 to 4
            // are counted inside uploadSectionsPlayersMovement.
            step = 5;
            int count = 0;
            if (deals) {
                // A new empty optional for each session; one kept across the loop would send the
                // first session's list again for the next.
                std::optional<AppItemList> items;
                UploadHandRecords(true, showStatus, session.guid, items, count);
            }
            if (analyses) {
                step = 6;
                // Has to come before the upload, so that the analyses it writes are in the list
                // built there. The status receiver is passed just when lines are to be shown.
                AnalyseMissingBoards(showStatus ? &m_status : nullptr, session.guid, 0, 0,
                                     m_createEvaluator);
                step = 7;
                std::optional<AppItemList> items;
                UploadBoardAnalysis(true, showStatus, session.guid, items, count);
            }
        }
    } catch (const TmError& error) {
        // An error while reading the movement arrives with step 4 although step is still 1 here;
        // the source name tells such an error from those raised elsewhere in the loop.
        if (error.source() == kSectionsPlayersMovement)
            step = error.step();
        fail(error.number(), error.description());
    } catch (const std::exception& error) {
        // Logged under the last step set in this method, as such an exception brings none of its
        // own.
        fail(ErrorNumber::AutomationError, QString::fromLocal8Bit(error.what()));
    }
}

} // namespace tally
