/*
 * Supplies the pause used while none is installed, handing the duration to WindowWait::timedWait
 * through one shared static object.
 */
#include "session/BlockingPause.h"

#include "platform/WindowWait.h"

namespace tally {

namespace {

class WindowPause final : public BlockingPause {
public:
    void pause(std::chrono::milliseconds duration) override {
        WindowWait::timedWait(WaitKind::MovementRowsPause, duration);
    }
};

} // namespace

BlockingPause& BlockingPause::fallback() {
    static WindowPause windowPause;
    return windowPause;
}

} // namespace tally
