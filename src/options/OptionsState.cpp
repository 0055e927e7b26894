/*
 * Defines the shared option values and registers the callback that resets them.
 */
#include "options/OptionsState.h"

namespace tally {

OptionsState Options;

namespace {
const ProcessState::Registration registration([] { Options.reset(); });
} // namespace

} // namespace tally
