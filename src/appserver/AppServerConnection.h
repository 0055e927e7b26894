#pragma once

#include <functional>

namespace tally {

class basAppServerCommunicator;

// Opens a new connection to the app server; false when none could be made (the communicator
// has logged why).
using AppConnector = std::function<bool()>;

// Connects `communicator` with the club number, password and end point of the settings, showing
// nothing in the status window.
AppConnector SettingsConnector(basAppServerCommunicator& communicator);

} // namespace tally
