/*
 * Defines the shared ProgramStatus and registers a function that resets it.
 */
#include "common/ProgramState.h"

namespace tally {

ProgramState ProgramStatus;

namespace {
const ProcessState::Registration registration([] { ProgramStatus.reset(); });
} // namespace

} // namespace tally
