#pragma once

#include "appserver/AppServerConnection.h"

#include <QString>

namespace tally {

class AppUploadServices;
class basAppServerCommunicator;

// Tells the app server that the sessions shown in the app are finished.
class AppSessionFinish {
public:
    AppSessionFinish(basAppServerCommunicator& communicator, AppUploadServices& status,
                     AppConnector connect);

    // Every session shown in the app, or only the one of that GUID when it is shown, in ID
    // order, each over a connection of its own; a failure for one does not stop the others.
    void FinishAppSessions(bool showStatus, const QString& sessionGuid);

private:
    basAppServerCommunicator& m_communicator;
    AppUploadServices& m_status;
    AppConnector m_connect;
};

} // namespace tally
