#include "platform/CallThread.h"

#include <future>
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

// A wait with a yield runs it until the call ends and then gives what the call gave; a yield
// that raises is raised only once the call has ended, and what a call raises is raised to its
// caller.
TEST(CallThread, AWaitYieldsUntilTheEndAndRaisesOnlyAfterIt) {
    CallThread thread({});
    std::promise<void> release;
    bool ended = false;
    const CallThread::Call held = thread.submit([&, go = release.get_future().share()] {
        go.wait();
        ended = true;
        return 7;
    });
    int yields = 0;
    EXPECT_EQ(held.await([&] {
        if (++yields == 3)
            release.set_value();
    }),
              7);
    EXPECT_GE(yields, 3);

    std::promise<void> second;
    ended = false;
    const CallThread::Call raisedWhileRunning =
        thread.submit([&, go = second.get_future().share()] {
            go.wait();
            ended = true;
            return 8;
        });
    bool endedWhenRaised = true;
    EXPECT_THROW(raisedWhileRunning.await([&] {
        endedWhenRaised = ended;
        second.set_value();
        throw std::runtime_error("the window's yield failed");
    }),
                 std::runtime_error);
    EXPECT_FALSE(endedWhenRaised);
    EXPECT_TRUE(ended); // waited for before the yield's fault was raised

    const CallThread::Call failing =
        thread.submit([]() -> int { throw std::invalid_argument("no such deal"); });
    EXPECT_THROW(failing.await(), std::invalid_argument);
}

} // namespace
} // namespace tally
