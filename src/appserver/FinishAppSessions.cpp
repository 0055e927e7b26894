#include "appserver/FinishAppSessions.h"

#include "appserver/basAppServerCommunicator.h"
#include "common/Log.h"
#include "common/Settings.h"
#include "common/Texts.h"
#include "database/SessionHandle.h"
#include "database/SessionsDialog.h"
#include "platform/db/Database.h"

namespace tally {

AppSessionFinish::AppSessionFinish(basAppServerCommunicator& communicator,
                                   AppUploadServices& status, AppConnector connect)
    : m_communicator(communicator), m_status(status), m_connect(std::move(connect)) {}

void AppSessionFinish::FinishAppSessions(bool showStatus, const QString& sessionGuid) {
    QString sql = QStringLiteral(R"(SELECT * FROM "Session" WHERE "ShowInApp"=-1)");
    db::Params params;
    if (!sessionGuid.isEmpty()) {
        sql += QStringLiteral(R"( AND "GUID"=?)");
        params << sessionGuid;
    }
    sql += QStringLiteral(R"( ORDER BY "ID")");
    db::Recordset sessions = Session.SessionDatabase.openForwardOnly(sql, params);
    for (; !sessions.eof(); sessions.moveNext()) {
        const QString guid = sessions[QStringLiteral("GUID")].toText();
        if (!m_connect())
            continue;
        if (showStatus)
            m_status.updateStatus(true, GetText(772) + QStringLiteral("....."), {}, false);
        const bool finished = m_communicator.FinishSession(GetClubNumber(), GetAppPassword(), guid);
        if (showStatus)
            m_status.updateStatus(finished, GetText(finished ? 760 : 770) + QStringLiteral("\r\n"),
                                  {}, false);
        WriteAppLog(QStringLiteral("Finish session; GUID=%1; success=%2")
                        .arg(guid, finished ? QStringLiteral("True") : QStringLiteral("False")));
    }
}

} // namespace tally
