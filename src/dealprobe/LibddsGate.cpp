#include "dealprobe/LibddsGate.h"

#include <dds/dll.h>

#include <utility>

namespace tally {

LibddsGate& LibddsGate::instance() {
    static LibddsGate gate;
    return gate;
}

// libdds is set up on the solver thread before its first call, and every call runs there.
LibddsGate::LibddsGate() : m_solver([] { SetMaxThreads(0); }) {}

LibddsGate::~LibddsGate() = default;

CallThread::Call LibddsGate::submit(std::function<int()> call) {
    return m_solver.submit(std::move(call));
}

void LibddsGate::waitUntilSetUp() {
    m_solver.awaitFirst();
}

} // namespace tally
