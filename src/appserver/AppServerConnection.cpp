#include "appserver/AppServerConnection.h"

#include "appserver/basAppServerCommunicator.h"
#include "common/Settings.h"

namespace tally {

AppConnector SettingsConnector(basAppServerCommunicator& communicator) {
    return [&communicator] {
        QString replyText;
        QString errorText;
        return communicator.InitializeCommunication(
            GetClubNumber(), GetAppPassword(),
            basAppServerCommunicator::GetAppServerEndPointUrl(GetEndPoint()), false, replyText,
            errorText);
    };
}

} // namespace tally
