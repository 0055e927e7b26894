#include "platform/ProgramExit.h"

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
    std::exit(status);
}

ProgramExit& ProgramExit::fallback() {
    static NothingToClose nothing;
    return nothing;
}

} // namespace tally
