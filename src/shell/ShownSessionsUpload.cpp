#include "shell/ShownSessionsUpload.h"

#include "appserver/QueuedAppPublication.h"
#include "appserver/frmAppUploadStatus.h"
#include "common/Settings.h"

namespace tally {

namespace {

struct Parts {
    bool sectionsPlayersMovement;
    bool deals;
    bool analyses;
};

void uploadShownSessions(const AppLinkSettings& settings, Parts parts, QWidget* owner) {
    // The status window is shown directly, not through the sessions dialog's services: closing
    // it must not bring the sessions dialog back.
    frmAppUploadStatus::instance().showOver(owner);
    AppServerUploads uploads(settings);
    if (uploads.status.initializeCommunication(GetClubNumber(), GetAppPassword(), GetEndPoint()))
        uploads.deals.UploadNewSessionToAppServer(true, false, parts.sectionsPlayersMovement,
                                                  parts.deals, parts.analyses, QString());
    uploads.status.startTimerToUnload();
}

} // namespace

void ImportAppUpload::uploadDealsAndAnalyses(QWidget* owner) {
    uploadShownSessions(m_settings, {false, true, true}, owner);
}

void MovementAppReupload::uploadSessionAgain() {
    uploadShownSessions(m_settings, {true, true, true}, nullptr);
}

} // namespace tally
