#pragma once

#include <QString>
#include <functional>

namespace tally {

// Runs one step of an options dialog's opening. A step that fails is written to the error log
// as "<form> Form_Load" with its number, and the opening goes on: the controls of that step
// stay as they were built, the others still load.
void RunFormLoadStep(const QString& form, int step, const std::function<void()>& work);

} // namespace tally
