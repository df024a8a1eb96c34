#include "Kit/Core/Clock.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Core/Timer.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using namespace kit;

class RunLoopTest : public ::testing::Test {
protected:
    void SetUp() override { Clock::useManual(); }
    void TearDown() override { Clock::useReal(); }
    test::TemporaryHome home;
};

TEST_F(RunLoopTest, PostedClosuresRunInOrderAndTimersFireOnTheManualClock)
{
    std::vector<int> order;
    RunLoop::main().post([&] { order.push_back(1); });
    RunLoop::main().post([&] { order.push_back(2); });
    dispatchAfter(1.0, [&] { order.push_back(4); });
    dispatchAfter(0.5, [&] { order.push_back(3); });
    RunLoop::main().runPending();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    RunLoop::main().advance(0.49);
    EXPECT_EQ(order.size(), 2u);
    RunLoop::main().advance(0.02);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    RunLoop::main().advance(0.5);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(RunLoopTest, RepeatingTimerFiresOncePerIntervalAndStopsWhenDropped)
{
    int fired = 0;
    auto timer = Timer::scheduled(1800, true, [&] { ++fired; });
    RunLoop::main().advance(1800 * 3 + 1);
    EXPECT_EQ(fired, 3);
    timer.reset();
    RunLoop::main().advance(1800 * 2);
    EXPECT_EQ(fired, 3);
}

TEST_F(RunLoopTest, WorkFromOtherThreadsArrivesOnTheMainThread)
{
    std::atomic<int> onMain{0};
    int done = 0;
    for (int i = 0; i < 8; ++i)
        dispatchGlobalAsync(QueuePriority::Default, [&] {
            dispatchMainAsync([&] {
                if (RunLoop::main().isMainThread())
                    ++onMain;
                ++done;
            });
        });
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return done == 8; }, 5));
    EXPECT_EQ(onMain.load(), 8);
}

TEST_F(RunLoopTest, ConcurrentPerformRunsEachItemOnceEvenFromABusyPool)
{
    // From the calling thread, and from inside every worker at once (nested calls find the pool
    // busy and must not wait on it): each index runs exactly once and the call returns after all.
    auto check = [](std::size_t count) {
        std::vector<std::atomic<int>> runs(count);
        concurrentPerform(count, [&](std::size_t i) { ++runs[i]; });
        return std::all_of(runs.begin(), runs.end(), [](auto& r) { return r.load() == 1; });
    };
    for (std::size_t count : {0u, 1u, 7u, 1000u})
        EXPECT_TRUE(check(count)) << count;

    std::atomic<int> good{0};
    for (int i = 0; i < 8; ++i)
        dispatchGlobalAsync(QueuePriority::Default, [&] { good += check(200) ? 1 : 0; });
    waitForGlobalQueueIdle();
    EXPECT_EQ(good.load(), 8);
}

TEST(ConcurrentPerformTest, StaysWithinTheThreadsAllowed)
{
    for (std::size_t maxThreads : {1u, 2u, 3u}) {
        SCOPED_TRACE(maxThreads);
        std::mutex mutex;
        std::vector<std::thread::id> threads;
        std::vector<std::atomic<int>> runs(64);
        concurrentPerform(runs.size(), maxThreads, [&](std::size_t i) {
            ++runs[i];
            // Long enough that a helper woken in time takes a share.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::lock_guard lock(mutex);
            if (std::find(threads.begin(), threads.end(), std::this_thread::get_id()) == threads.end())
                threads.push_back(std::this_thread::get_id());
        });
        EXPECT_TRUE(std::all_of(runs.begin(), runs.end(), [](auto& r) { return r.load() == 1; }));
        EXPECT_LE(threads.size(), maxThreads);
        if (maxThreads == 1) {
            EXPECT_EQ(threads, std::vector<std::thread::id>{std::this_thread::get_id()});
        }
    }
}
