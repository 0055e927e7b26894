#include "dealprobe/LibddsGate.h"

#include <dds/dll.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace tally {

struct LibddsGate::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::packaged_task<int()>> calls;
    bool ending = false;
    std::promise<void> setUp;
    std::shared_future<void> ready = setUp.get_future().share();
    std::thread solver;

    void serve() {
        SetMaxThreads(0);
        setUp.set_value();
        for (;;) {
            std::packaged_task<int()> call;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return ending || !calls.empty(); });
                if (ending)
                    return;
                call = std::move(calls.front());
                calls.pop_front();
            }
            call();
        }
    }
};

LibddsGate& LibddsGate::instance() {
    static LibddsGate gate;
    return gate;
}

LibddsGate::LibddsGate() : m_state(std::make_unique<State>()) {
    m_state->solver = std::thread([state = m_state.get()] { state->serve(); });
}

LibddsGate::~LibddsGate() {
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->ending = true;
    }
    m_state->wake.notify_all();
    m_state->solver.join();
}

std::future<int> LibddsGate::submit(std::function<int()> call) {
    std::packaged_task<int()> task(std::move(call));
    std::future<int> result = task.get_future();
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->calls.push_back(std::move(task));
    }
    m_state->wake.notify_one();
    return result;
}

void LibddsGate::waitUntilSetUp() {
    m_state->ready.wait();
}

} // namespace tally
