#pragma once

#include "platform/Installable.h"

#include <chrono>

namespace tally {

// A pause of the step under way on the user-interface thread: the step goes on only when it
// ends, while the window paints and its timers fire meanwhile (the main loop's ticks and any
// close are kept for the step's end; the director's input waits). Tests install one that only
// notes the pause.
class StepPause : public Installable<StepPause> {
public:
    virtual ~StepPause() = default;
    virtual void pause(std::chrono::milliseconds duration) = 0;

    // Used while none is installed: a timed wait on the window's thread.
    static StepPause& fallback();
};

} // namespace tally
