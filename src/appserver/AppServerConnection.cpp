/*
 * Wraps the communicator's logon in callables that take no connection details, one returning the
 * result and one passing it to a callback.
 */
#include "appserver/AppServerConnection.h"

#include "appserver/basAppServerCommunicator.h"
#include "common/Settings.h"

namespace tally {

AppConnector SettingsConnector(basAppServerCommunicator& communicator, bool showStatus) {
    // The settings are read at each connection, so a changed password counts the next time. The
    // communicator is held by reference and must outlive the connector.
    return [&communicator, showStatus] {
        QString replyText;
        QString errorText;
        return communicator.InitializeCommunication(
            GetClubNumber(), GetAppPassword(),
            basAppServerCommunicator::GetAppServerEndPointUrl(GetEndPoint()), showStatus, replyText,
            errorText);
    };
}

AppBackgroundConnector SettingsBackgroundConnector(basAppServerCommunicator& communicator,
                                                   bool showStatus) {
    return [&communicator, showStatus](std::function<void(bool)> done) {
        // Only acceptance is passed on; the rest of the result is dropped here.
        communicator.InitializeCommunication(
            GetClubNumber(), GetAppPassword(),
            basAppServerCommunicator::GetAppServerEndPointUrl(GetEndPoint()), showStatus,
            [done = std::move(done)](const AppCallResult& result) { done(result.accepted); });
    };
}

} // namespace tally
