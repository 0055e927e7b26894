#pragma once

#include "appserver/basAppServerCommunicator.h"

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace tally {

// One kind of app-server work that the program does while it goes on (the window, its timers,
// the read pass): each job sends its requests in the background on a connection of this kind's
// own and calls `finished` when it is over. Jobs run one at a time in the order they came, so
// two calls of one kind never overlap and their answers are handled in order.
class BackgroundAppCalls {
public:
    using Finished = std::function<void()>;
    using Job = std::function<void(basAppServerCommunicator& communicator, Finished finished)>;

    explicit BackgroundAppCalls(AppLinkSettings settings = DefaultAppLinkSettings());
    BackgroundAppCalls(const BackgroundAppCalls&) = delete;
    BackgroundAppCalls& operator=(const BackgroundAppCalls&) = delete;

    // Runs the job now when none is under way, else after the ones before it. An error the
    // job raises before it sends goes to the error log under `what`, and the job is over.
    void add(const QString& what, Job job);
    // Drops the jobs not yet begun (the session they were made for has closed); the one under
    // way goes to its end.
    void dropWaiting() { m_waiting.clear(); }
    bool busy() const { return m_running; }
    basAppServerCommunicator& communicator() { return m_communicator; }

private:
    void next();

    basAppServerCommunicator m_communicator;
    std::deque<std::pair<QString, Job>> m_waiting;
    bool m_running = false;
    // Tells a job's late `finished` whether this object still exists.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Runs `step` on each item in turn, the next once the one before called its `next`, and then
// `done`.
template <typename Item>
void EachInTurn(std::vector<Item> items,
                std::function<void(const Item& item, std::function<void()> next)> step,
                std::function<void()> done) {
    struct Turns {
        std::vector<Item> items;
        std::function<void(const Item&, std::function<void()>)> step;
        std::function<void()> done;
        size_t index = 0;
        static void run(const std::shared_ptr<Turns>& turns) {
            if (turns->index == turns->items.size()) {
                turns->done();
                return;
            }
            const Item& item = turns->items[turns->index++];
            turns->step(item, [turns] { run(turns); });
        }
    };
    Turns::run(std::make_shared<Turns>(Turns{std::move(items), std::move(step), std::move(done)}));
}

} // namespace tally
