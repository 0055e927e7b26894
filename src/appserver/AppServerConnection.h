#pragma once

#include <functional>

namespace tally {

class basAppServerCommunicator;

// Opens a new connection to the app server; false when none could be made (the communicator
// has logged why).
using AppConnector = std::function<bool()>;
// The same in the background: `done` is told whether the connection was made.
using AppBackgroundConnector = std::function<void(std::function<void(bool connected)> done)>;

// Connects `communicator` with the club number, password and end point of the settings; with
// `showStatus` in the upload status window.
AppConnector SettingsConnector(basAppServerCommunicator& communicator, bool showStatus = false);
AppBackgroundConnector SettingsBackgroundConnector(basAppServerCommunicator& communicator,
                                                   bool showStatus = false);

} // namespace tally
