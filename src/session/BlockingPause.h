#pragma once

#include "platform/Installable.h"

#include <chrono>

namespace tally {

// A pause that blocks the user-interface thread: nothing else runs until it ends. Tests
// install one that only notes the pause.
class BlockingPause : public Installable<BlockingPause> {
public:
    virtual ~BlockingPause() = default;
    virtual void pause(std::chrono::milliseconds duration) = 0;

    // Used while none is installed: the thread sleeps.
    static BlockingPause& fallback();
};

} // namespace tally
