#pragma once

#include "link/CommandSet.h"
#include "link/ServerServices.h"

class QWidget;

namespace tally {

// The base station's services as the menu and the administration's windows run them: the link
// tells what happened, these show it.

// The tables the base station holds, as GetServerTables(false) gives them; while the wait window
// is shown its label counts them after its text as they are found ("Retrieving table
// entries...3").
ServerTableList GetServerTablesCounted();

// Resets the base station after the user's confirmation and shows the outcome in the report
// window, modal over the owner; nothing is shown when the user did not confirm.
ServerReset ResetServerInWindows(QWidget* owner);

// The listing of the deals the base station holds, read with the wait window shown (closed
// also when an error ends the reading), then shown in the report window, modal over the owner.
HandRecordListing ShowHandRecordsInServer(QWidget* owner);

} // namespace tally
