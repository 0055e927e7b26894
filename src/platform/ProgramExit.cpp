#include "platform/ProgramExit.h"

#include "platform/PlatformState.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace tally {

namespace {

class NothingToClose final : public ProgramExit {
public:
    void close() override {}
};

// The calls still running on threads nobody waits for. It counts real threads, which outlive
// any test, so it is not part of the state a test resets.
std::atomic<int>& outlivingCalls() {
    static std::atomic<int> count{0};
    return count;
}

} // namespace

ProgramExit::OutlivingCall::OutlivingCall() {
    ++outlivingCalls();
}

ProgramExit::OutlivingCall::~OutlivingCall() {
    --outlivingCalls();
}

// A call left running (a print system that never answers) may be inside a library whose static
// objects std::exit would destroy under it: a crash or a hang at the very end. Only then is the
// process ended without running the static destructors; the installed ending has already
// written and closed the program's own files, and what stdio still buffers is written here.
// Otherwise the process ends normally, so that everything else is still torn down in order.
void ProgramExit::end(int status) {
    current().close();
    Platform.ending = true;
    if (outlivingCalls() > 0) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    std::exit(status);
}

// The static objects are not destroyed: a thread still inside a call (a sync that does not
// return) may be using them.
void ProgramExit::abandon(int status) {
    Platform.ending = true;
    std::fflush(nullptr);
    std::_Exit(status);
}

bool ProgramExit::ending() {
    return Platform.ending;
}

ProgramExit& ProgramExit::fallback() {
    static NothingToClose nothing;
    return nothing;
}

} // namespace tally
