#include "session/BlockingPause.h"

#include <QThread>

namespace tally {

namespace {

class ThreadSleep final : public BlockingPause {
public:
    void pause(std::chrono::milliseconds duration) override {
        if (duration.count() > 0)
            QThread::msleep(static_cast<unsigned long>(duration.count()));
    }
};

} // namespace

BlockingPause& BlockingPause::fallback() {
    static ThreadSleep sleep;
    return sleep;
}

} // namespace tally
