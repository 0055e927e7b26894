#include "platform/ProgramExit.h"

#include "platform/PlatformState.h"

#include <cstdlib>

namespace tally {

namespace {
class NothingToClose final : public ProgramExit {
public:
    void close() override {}
};
} // namespace

void ProgramExit::end(int status) {
    current().close();
    Platform.ending = true;
    std::exit(status);
}

bool ProgramExit::ending() {
    return Platform.ending;
}

ProgramExit& ProgramExit::fallback() {
    static NothingToClose nothing;
    return nothing;
}

} // namespace tally
