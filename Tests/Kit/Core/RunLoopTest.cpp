#include "Kit/Core/Clock.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Core/Timer.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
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
