#include "platform/CallThread.h"

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <gtest/gtest.h>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tally {
namespace {

// The first runs before every call, and the calls run in the order handed in, all on the one
// thread of their own, whichever thread hands them in.
TEST(CallThread, RunsItsFirstThenEveryCallInOrderOnOneThreadOfItsOwn) {
    std::mutex mutex;
    std::vector<std::string> ran;
    std::vector<std::thread::id> threads;
    const auto note = [&](const std::string& what) {
        const std::lock_guard lock(mutex);
        ran.push_back(what);
        threads.push_back(std::this_thread::get_id());
    };
    CallThread thread([&] { note("first"); });
    const CallThread::Call a = thread.submit([&] {
        note("a");
        return 1;
    });
    CallThread::Call b = a;
    std::thread([&] {
        b = thread.submit([&] {
            note("b");
            return 2;
        });
    }).join();
    const CallThread::Call c = thread.submit([&] {
        note("c");
        return 3;
    });

    EXPECT_EQ(c.await(), 3);
    EXPECT_EQ(b.await(), 2);
    EXPECT_EQ(a.await(), 1);
    const std::lock_guard lock(mutex);
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "a", "b", "c"}));
    ASSERT_EQ(threads.size(), 4u);
    for (const std::thread::id id : threads) {
        EXPECT_EQ(id, threads[0]);
        EXPECT_NE(id, std::this_thread::get_id());
    }
}

// A wait with a yield runs it until the call ends and then gives what the call gave, and what
// a call raises is raised to its caller.
TEST(CallThread, AWaitYieldsUntilTheEndAndGivesWhatTheCallGaveOrRaised) {
    CallThread thread;
    std::promise<void> release;
    const CallThread::Call held = thread.submit([go = release.get_future().share()] {
        go.wait();
        return 7;
    });
    int yields = 0;
    EXPECT_EQ(held.await([&] {
        if (++yields == 3)
            release.set_value();
    }),
              7);
    EXPECT_GE(yields, 3);

    const CallThread::Call failing =
        thread.submit([]() -> int { throw std::invalid_argument("no such deal"); });
    EXPECT_THROW(failing.await(), std::invalid_argument);
}

// A yield that raises is raised only once the call has ended: the call may use what its caller
// holds (libdds writes the caller's tables). The call is let go by a thread of the test's own,
// which gives a wait that leaves early a second to show it.
TEST(CallThread, AYieldThatRaisesReturnsOnlyAfterTheCallHasEnded) {
    CallThread thread;
    std::promise<void> release;
    const CallThread::Call held = thread.submit([go = release.get_future().share()] {
        go.wait();
        return 8;
    });
    std::mutex mutex;
    std::condition_variable changed;
    bool raised = false;
    bool returned = false;
    bool heldWhenReleased = false;
    std::thread releaser([&] {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return raised; });
        changed.wait_for(lock, std::chrono::seconds(1), [&] { return returned; });
        heldWhenReleased = !returned;
        release.set_value();
    });
    EXPECT_THROW(held.await([&] {
        {
            const std::lock_guard lock(mutex);
            raised = true;
        }
        changed.notify_all();
        throw std::runtime_error("the window's yield failed");
    }),
                 std::runtime_error);
    {
        const std::lock_guard lock(mutex);
        returned = true;
    }
    changed.notify_all();
    releaser.join();
    EXPECT_TRUE(heldWhenReleased) << "the wait returned while the call still ran";
}

// At the thread's end the call running is finished and the calls still queued are dropped, not
// run: their waits raise at once. The end is waited for on a thread of its own; a watchdog lets
// the running call go after 10 s, so that an end that ran the queue fails the test, not hangs it.
TEST(CallThread, AtItsEndTheCallRunningFinishesAndTheQueuedOnesAreDropped) {
    auto thread = std::make_unique<CallThread>();
    std::promise<void> release;
    std::once_flag released;
    const auto letGo = [&] { std::call_once(released, [&] { release.set_value(); }); };
    bool runningEnded = false;
    std::promise<void> started;
    const CallThread::Call running = thread->submit([&, go = release.get_future().share()] {
        started.set_value();
        go.wait();
        runningEnded = true;
        return 1;
    });
    bool queuedRan = false;
    const CallThread::Call queued = thread->submit([&] {
        queuedRan = true;
        return 2;
    });
    started.get_future().wait();
    std::thread ending([&] { thread.reset(); });
    std::mutex mutex;
    std::condition_variable changed;
    bool dropped = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return dropped; });
        letGo();
    });
    EXPECT_THROW(queued.await(), std::future_error);
    {
        const std::lock_guard lock(mutex);
        dropped = true;
    }
    changed.notify_all();
    letGo();
    ending.join();
    watchdog.join();
    EXPECT_EQ(running.await(), 1);
    EXPECT_TRUE(runningEnded);
    EXPECT_FALSE(queuedRan);
}

// A first that raises (a library that cannot be set up) ends neither the process nor the
// thread: its fault goes to whoever waits for it and to every call's caller.
TEST(CallThread, AFirstThatRaisesIsRaisedToEveryCaller) {
    CallThread thread([] { throw std::runtime_error("no solver"); });
    EXPECT_THROW(thread.awaitFirst(), std::runtime_error);
    bool ran = false;
    const CallThread::Call call = thread.submit([&] {
        ran = true;
        return 1;
    });
    EXPECT_THROW(call.await(), std::runtime_error);
    EXPECT_FALSE(ran);
}

} // namespace
} // namespace tally
