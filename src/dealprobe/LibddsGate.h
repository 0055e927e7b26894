#pragma once

// The process's one way into libdds. libdds is one per process: its set-up (its threads and
// their memory) takes seconds, two of its calls must never run at once, and its finaliser at
// exit frees what a running call still uses. This gate is a shared library of its own, so that a
// program that links the evaluation and also loads the evaluation's module still has one gate.

#include "platform/CallThread.h"

#include <functional>

namespace tally {

class [[gnu::visibility("default")]] LibddsGate {
public:
    // The gate, made at the first use: libdds's set-up starts then on the solver thread.
    static LibddsGate& instance();

    // Runs `call` on the solver thread once libdds is set up, after the calls handed in before
    // it; its caller waits for it through what this gives.
    CallThread::Call submit(std::function<int()> call);
    // Waits until libdds is set up: for a caller off the window's thread that calls libdds
    // itself.
    void waitUntilSetUp();

    LibddsGate(const LibddsGate&) = delete;
    LibddsGate& operator=(const LibddsGate&) = delete;

private:
    LibddsGate();
    // At the process's end, before libdds's finaliser: the call running is finished, the calls
    // still waiting are dropped, and the thread ends.
    ~LibddsGate();

    CallThread m_solver;
};

} // namespace tally
