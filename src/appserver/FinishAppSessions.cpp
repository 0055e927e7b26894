/*
 * Tells the app server which sessions are finished, working from the Session rows with
 * ShowInApp=-1. The GUIDs are first read into a list, then worked through one at a time: connect,
 * send the finish call, report the answer, and only then go on to the next GUID. The member
 * function wraps the static one in a wait, so both share one path. A refused call and a failed
 * connection both lead on to the next session.
 */
#include "appserver/FinishAppSessions.h"

#include "appserver/BackgroundAppCalls.h"
#include "appserver/WaitForResult.h"
#include "appserver/basAppServerCommunicator.h"
#include "common/Log.h"
#include "common/Settings.h"
#include "common/Texts.h"
#include "database/SessionHandle.h"
#include "database/SessionsDialog.h"
#include "platform/VbHelpers.h"
#include "platform/db/Database.h"

namespace tally {

AppSessionFinish::AppSessionFinish(basAppServerCommunicator& communicator,
                                   AppUploadServices& status, AppBackgroundConnector connect)
    : m_communicator(communicator), m_status(status), m_connect(std::move(connect)) {}

void AppSessionFinish::FinishAppSessions(bool showStatus, const QString& sessionGuid) {
    // The bool only ends the wait: `over(true)` is passed whatever the server answered, so
    // outcomes show only in the status window and the app log.
    WaitForResult<bool>(WaitKind::AppCall, [&](std::function<void(const bool&)> over) {
        FinishAppSessions(m_communicator, m_connect, m_status, showStatus, sessionGuid,
                          [over = std::move(over)] { over(true); });
    });
}

void AppSessionFinish::FinishAppSessions(basAppServerCommunicator& communicator,
                                         const AppBackgroundConnector& connect,
                                         AppUploadServices& status, bool showStatus,
                                         const QString& sessionGuid, std::function<void()> done) {
    QString sql = QStringLiteral(R"(SELECT * FROM "Session" WHERE "ShowInApp"=-1)");
    db::Params params;
    // The GUID narrows the ShowInApp condition and does not replace it: a session that is not
    // shown gives no rows and no call.
    if (!sessionGuid.isEmpty()) {
        sql += QStringLiteral(R"( AND "GUID"=?)");
        params << sessionGuid;
    }
    sql += QStringLiteral(R"( ORDER BY "ID")");
    // The sessions as they stand now: the answers may come after the session database closed.
    std::vector<QString> guids;
    db::Recordset sessions = OpenSession.SessionDatabase.openForwardOnly(sql, params);
    for (; !sessions.eof(); sessions.moveNext())
        guids.push_back(sessions[QStringLiteral("GUID")].toText());
    // `connect` is copied because the caller's reference may be gone when a later session's turn
    // comes. `communicator` and `status` are held by reference and must outlive the last answer.
    EachInTurn<QString>(
        std::move(guids),
        [&communicator, connect, &status, showStatus](const QString& guid,
                                                      std::function<void()> next) {
            connect([&communicator, &status, showStatus, guid, next](bool connected) {
                // Without a connection the session is passed over with no status line and no log
                // line. `next` must still be called, or the remaining sessions and `done` would
                // never get their turn.
                if (!connected) {
                    next();
                    return;
                }
                if (showStatus)
                    status.updateStatus(true, GetText(772) + QStringLiteral("....."), {}, false);
                communicator.FinishSession(
                    GetClubNumber(), GetAppPassword(), guid,
                    [&status, showStatus, guid, next](const AppCallResult& result) {
                        if (showStatus)
                            status.updateStatus(result.accepted,
                                                GetText(result.accepted ? 760 : 770) +
                                                    QStringLiteral("\r\n"),
                                                {}, false);
                        // Written whatever `showStatus` says, and before `next`, so the log lines
                        // keep the order of the sessions.
                        WriteAppLog(QStringLiteral("Finish session; GUID=%1; success=%2")
                                        .arg(guid, BoolText(result.accepted)));
                        next();
                    });
            });
        },
        std::move(done));
}

} // namespace tally
