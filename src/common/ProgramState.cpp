#include "common/ProgramState.h"

namespace tally {

ProgramState Program;

namespace {
const ProcessState::Registration registration([] { Program.reset(); });
} // namespace

} // namespace tally
