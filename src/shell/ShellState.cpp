/*
 * Defines the shell's shared state and registers its reset with ProcessState.
 */
#include "shell/ShellState.h"

namespace tally {

ShellState ShellStatus;

namespace {
const ProcessState::Registration registration([] { ShellStatus.reset(); });
} // namespace

} // namespace tally
