#include "platform/ProcessState.h"

#include <algorithm>
#include <vector>

namespace tally {

namespace {
// Built on first use: states register while the program's statics are being initialised.
std::vector<ProcessState::Reset>& resets() {
    static std::vector<ProcessState::Reset> registered;
    return registered;
}
} // namespace

void ProcessState::onReset(Reset reset) {
    std::vector<Reset>& all = resets();
    if (std::find(all.begin(), all.end(), reset) == all.end())
        all.push_back(reset);
}

void ProcessState::resetAll() {
    for (const Reset reset : resets())
        reset();
}

} // namespace tally
