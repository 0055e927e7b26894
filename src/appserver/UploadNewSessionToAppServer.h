#pragma once

// Brings the sessions of the open session database that are shown in the app to the app
// server: creates each session there and sends its sections, players, movement, deals and
// deal analyses, each part in a request of its own, reporting every step in the app upload
// status window and the app log. The caller has connected and shown the status window.

#include "appserver/AppItemCollections.h"
#include "database/DealEvaluationLibrary.h"

#include <QString>
#include <optional>

namespace tally {

class AppUploadServices;
class basAppServerCommunicator;

class AppSessionUpload {
public:
    // `status` receives the status lines (and the analysis's counting lines); `lowestBoard`
    // names the board of rounds that name none.
    AppSessionUpload(basAppServerCommunicator& communicator, AppUploadServices& status,
                     LowestBoardSource lowestBoard,
                     DealEvaluatorFactory createEvaluator = CreateDealEvaluator);

    // Sends the items, or all the session's deals when none are given (the list built is handed
    // back); `count` is the number sent. An empty list is sent too and shows "no data". The
    // request's success; errors while building the list reach the caller.
    bool UploadHandRecords(bool writeAppLog, bool showStatus, const QString& sessionGuid,
                           std::optional<AppItemList>& items, int& count);
    // The same for the deals' analyses.
    bool UploadBoardAnalysis(bool writeAppLog, bool showStatus, const QString& sessionGuid,
                             std::optional<AppItemList>& items, int& count);

    // Every session shown in the app (or the one of that GUID, if shown), in ID order: creates
    // it when asked, then sends what is asked. A refused request is reported and the run goes
    // on; any other error ends the run with an error-log line naming the step and a message box.
    void UploadNewSessionToAppServer(bool showStatus, bool create, bool sectionsPlayersMovement,
                                     bool deals, bool analyses, const QString& sessionGuid);

private:
    struct ListUpload;
    struct SessionRow;
    bool uploadList(const ListUpload& list, bool writeAppLog, bool showStatus,
                    const QString& sessionGuid, std::optional<AppItemList>& items, int& count);
    void createSession(bool showStatus, const SessionRow& session);
    // `programFailure`: the client itself failed in an earlier request of the run; returned
    // with this one's requests added. A failure is raised located here, with its step (2 to 4).
    bool uploadSectionsPlayersMovement(bool showStatus, const QString& sessionGuid,
                                       bool programFailure);
    void status(bool requestResult, const QString& text, bool programFailure);

    basAppServerCommunicator& m_communicator;
    AppUploadServices& m_status;
    LowestBoardSource m_lowestBoard;
    DealEvaluatorFactory m_createEvaluator;
};

} // namespace tally
