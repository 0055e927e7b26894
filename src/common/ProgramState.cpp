#include "common/ProgramState.h"

#include "platform/ProcessState.h"

namespace tally {

ProgramState Program;

namespace {
const ProcessState::Registration registration([] { Program.reset(); });
} // namespace

void ProgramState::reset() {
    *this = ProgramState();
}

} // namespace tally
