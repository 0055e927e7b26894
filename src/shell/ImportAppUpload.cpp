#include "shell/ImportAppUpload.h"

#include "appserver/frmAppUploadStatus.h"
#include "common/Settings.h"
#include "shell/QueuedAppPublication.h"

namespace tally {

void ImportAppUpload::uploadDealsAndAnalyses(QWidget*) {
    // The status window is shown directly, not through the sessions dialog's services: closing
    // it must not bring the sessions dialog back.
    frmAppUploadStatus::instance().show();
    AppServerUploads uploads(m_settings);
    if (uploads.status.initializeCommunication(GetClubNumber(), GetAppPassword(), GetEndPoint()))
        uploads.deals.UploadNewSessionToAppServer(true, false, false, true, true, QString());
    uploads.status.startTimerToUnload();
}

} // namespace tally
