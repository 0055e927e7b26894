#include "platform/ProgramExit.h"

#include <cstdlib>

namespace tally {

namespace {
ProgramExit::Handler& handler() {
    static ProgramExit::Handler h;
    return h;
}
} // namespace

void ProgramExit::end() {
    if (handler())
        handler()();
    std::exit(0);
}

void ProgramExit::install(Handler h) {
    handler() = std::move(h);
}

void ProgramExit::reset() {
    handler() = nullptr;
}

} // namespace tally
