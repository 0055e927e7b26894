#include "session/BlockingPause.h"

#include "platform/WindowWait.h"

namespace tally {

namespace {

class ThreadSleep final : public BlockingPause {
public:
    void pause(std::chrono::milliseconds duration) override {
        WindowWait::pause(WaitKind::MovementRowsPause, duration);
    }
};

} // namespace

BlockingPause& BlockingPause::fallback() {
    static ThreadSleep sleep;
    return sleep;
}

} // namespace tally
