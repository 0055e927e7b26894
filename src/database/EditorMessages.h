#pragma once

namespace tally {

class TmError;

// Shows a database error of an editing window, its number and description, with the window
// left usable and the stored value as it was.
void ReportEditorError(const TmError& error);

} // namespace tally
