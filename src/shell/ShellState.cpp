#include "shell/ShellState.h"

namespace tally {

ShellState Shell;

namespace {
const ProcessState::Registration registration([] { Shell.reset(); });
} // namespace

} // namespace tally
