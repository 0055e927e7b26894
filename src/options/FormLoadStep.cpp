/*
 * Calls one piece of loading work and logs a TmError it throws; any other exception passes
 * through.
 */
#include "options/FormLoadStep.h"

#include "common/Log.h"
#include "platform/Error.h"

namespace tally {

void RunFormLoadStep(const QString& form, int step, const std::function<void()>& work) {
    try {
        work();
    } catch (const TmError& error) {
        WriteErrorLog(ErrorLogText(form + QStringLiteral(" Form_Load"), error, step));
    }
}

} // namespace tally
