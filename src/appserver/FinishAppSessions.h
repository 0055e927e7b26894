#pragma once

#include "appserver/AppServerConnection.h"

#include <QString>
#include <functional>

namespace tally {

class AppUploadServices;
class basAppServerCommunicator;

// Tells the app server that the sessions shown in the app are finished.
class AppSessionFinish {
public:
    AppSessionFinish(basAppServerCommunicator& communicator, AppUploadServices& status,
                     AppBackgroundConnector connect);

    // Every session shown in the app, or only the one of that GUID when it is shown, in ID
    // order, each over a connection of its own; a failure for one does not stop the others.
    // Waits for the last answer while the program's events go on.
    void FinishAppSessions(bool showStatus, const QString& sessionGuid);
    // The same in the background on `communicator`, connected by `connect`; `done` follows the
    // last answer.
    static void FinishAppSessions(basAppServerCommunicator& communicator,
                                  const AppBackgroundConnector& connect, AppUploadServices& status,
                                  bool showStatus, const QString& sessionGuid,
                                  std::function<void()> done);

private:
    basAppServerCommunicator& m_communicator;
    AppUploadServices& m_status;
    AppBackgroundConnector m_connect;
};

} // namespace tally
