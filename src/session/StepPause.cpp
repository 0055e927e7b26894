/*
 * Hands a pause on to the window's timed wait, through one shared object built at the first call
 * of fallback().
 */
#include "session/StepPause.h"

#include "platform/WindowWait.h"

namespace tally {

namespace {

class WindowPause final : public StepPause {
public:
    void pause(std::chrono::milliseconds duration) override {
        WindowWait::timedWait(WaitKind::MovementRowsPause, duration);
    }
};

} // namespace

StepPause& StepPause::fallback() {
    static WindowPause windowPause;
    return windowPause;
}

} // namespace tally
