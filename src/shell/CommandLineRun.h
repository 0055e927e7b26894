#pragma once

#include <QStringList>

namespace tally {

class frmMain;
struct CommandLine;

// Works through the command line once, after the main window was first shown, in a fixed
// order whatever the order of the switches: open the session database ("/f"); with a base
// station found and a session open, reset it, show the terminal options when so set and load
// this computer's tables ("/s"), then the scoring program's player file and the app
// publication; the hand records ("/h" within "/s"); the concurrent instance ("/pi"); reading
// ("/r", only into an open session); minimised ("/m"); the result tab ("/t"); app logging
// ("/applogmodeon"). Every step is guarded: a failure is shown in the error box and the work
// goes on with the next step. `arguments` are passed on to the concurrent instance.
void ProcessCommandLineParameters(frmMain& window, const CommandLine& line,
                                  const QStringList& arguments);

} // namespace tally
