#pragma once

// A thread of its own that runs the calls handed to it one after another for as long as it
// lives, and the waits for those calls. It serves a library that must always be called from one
// long-lived thread (libdds, set up for the thread that first calls it) and the program's one
// thread of short work handed off by the window's thread (the disk syncs, WindowWait): their
// calls queue here and their callers wait for them here, so that no other code blocks on that
// thread.
//
// Header only: the process's one gate into libdds is a library of its own, which links nothing
// of the program's.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <utility>

namespace tally {

class CallThread {
public:
    // A call handed to the thread, as its caller waits for it.
    class Call {
    public:
        // Waits for the call's end and gives what it returned, or raises what it raised; a call
        // dropped unrun, when the thread ended first, raises std::future_error, and a call made
        // after a `first` that raised raises what `first` raised. `yield`, when given, runs
        // between slices of the wait: on the window's thread it is the window's own wait, so
        // that the window paints under its guard meanwhile. Without it the wait is in place, for
        // a caller off the window's thread. When `yield` raises, the call is still waited for
        // before that is raised, as it may use what the caller holds.
        int await(const std::function<void()>& yield = {}) const {
            if (yield) {
                try {
                    while (m_result.wait_for(kSlice) != std::future_status::ready)
                        yield();
                } catch (...) {
                    m_result.wait();
                    throw;
                }
            }
            return m_result.get();
        }

    private:
        friend class CallThread;
        explicit Call(std::shared_future<int> result) : m_result(std::move(result)) {}

        static constexpr std::chrono::milliseconds kSlice{20};
        std::shared_future<int> m_result;
    };

    // `first` runs on the thread before any call (the library's set-up). What it raises is
    // raised to the callers of every call, and by awaitFirst(); the thread lives on.
    explicit CallThread(std::function<void()> first = {})
        : m_thread([this, first = std::move(first)] { serve(first); }) {}
    // The calls still waiting are dropped at once (their waits raise std::future_error), the
    // call running is finished, and the thread ends.
    ~CallThread() {
        std::deque<Queued> dropped;
        {
            const std::lock_guard lock(m_mutex);
            m_ending = true;
            dropped.swap(m_calls);
        }
        m_changed.notify_all();
        dropped.clear();
        m_thread.join();
    }
    CallThread(const CallThread&) = delete;
    CallThread& operator=(const CallThread&) = delete;

    // Runs `call` on the thread after the calls handed in before it.
    Call submit(std::function<int()> call) {
        Queued queued{std::move(call), {}};
        Call handle(queued.result.get_future().share());
        {
            const std::lock_guard lock(m_mutex);
            if (!m_ending)
                m_calls.push_back(std::move(queued));
        }
        m_changed.notify_one();
        return handle;
    }

    // Blocks until `first` has run, and raises what it raised: for a caller off the window's
    // thread that calls the library itself.
    void awaitFirst() const { m_firstRun.get(); }

private:
    struct Queued {
        std::function<int()> call;
        std::promise<int> result;
    };

    void serve(const std::function<void()>& first) {
        std::exception_ptr firstRaised;
        try {
            if (first)
                first();
            m_firstDone.set_value();
        } catch (...) {
            firstRaised = std::current_exception();
            m_firstDone.set_exception(firstRaised);
        }
        for (;;) {
            Queued next;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [this] { return m_ending || !m_calls.empty(); });
                if (m_ending)
                    return;
                next = std::move(m_calls.front());
                m_calls.pop_front();
            }
            if (firstRaised) {
                next.result.set_exception(firstRaised);
                continue;
            }
            try {
                next.result.set_value(next.call());
            } catch (...) {
                next.result.set_exception(std::current_exception());
            }
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Queued> m_calls;
    bool m_ending = false;
    std::promise<void> m_firstDone;
    const std::shared_future<void> m_firstRun = m_firstDone.get_future().share();
    std::thread m_thread; // last: it starts once the rest is there
};

} // namespace tally
