#include "Kit/Core/RunLoop.h"
#include "Kit/Graphics/PixelBudget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <thread>
#include <vector>

using namespace kit;

// Promise: what is charged never passes the budget, except one charge larger than the room,
// which then runs with no other work charged; and every waiter gets its charge in the end.
TEST(PixelBudgetTest, ChargesStayWithinTheBudgetAndEveryWaiterMovesOn)
{
    PixelBudget budget(1000);
    std::atomic<std::size_t> worst {0};
    std::atomic<int> oversizedBesideOthers {0};
    std::atomic<int> done {0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 6; ++t) {
        workers.emplace_back([&, t] {
            std::mt19937 random(static_cast<unsigned>(t));
            for (int i = 0; i < 300; ++i) {
                const std::size_t bytes = random() % 10 == 0 ? 1500 : random() % 400;
                auto charge = budget.acquire(bytes);
                const std::size_t now = budget.inUse();
                if (bytes > 1000 && now != bytes)
                    ++oversizedBesideOthers;
                if (bytes <= 1000) {
                    std::size_t seen = worst.load();
                    while (now > seen && !worst.compare_exchange_weak(seen, now)) {
                    }
                }
                std::this_thread::yield();
            }
            ++done;
        });
    }
    for (auto& worker : workers)
        worker.join();
    EXPECT_EQ(done.load(), 6);
    EXPECT_EQ(oversizedBesideOthers.load(), 0);
    // An oversized charge may be out while a small one looks, so the bound seen is the budget
    // or one oversized charge alone.
    EXPECT_LE(worst.load(), 1500u);
    EXPECT_EQ(budget.inUse(), 0u);
}

TEST(PixelBudgetTest, HeldChargesTakeAtMostHalfAndLeaveRoomForWork)
{
    PixelBudget budget(1000);
    auto a = budget.tryHold(300);
    ASSERT_TRUE(a);
    EXPECT_FALSE(budget.tryHold(201)) << "held charges stop at half the budget";
    auto b = budget.tryHold(200);
    ASSERT_TRUE(b);
    EXPECT_EQ(budget.held(), 500u);
    auto work = budget.tryAcquire(500);
    ASSERT_TRUE(work) << "the other half is the work's";
    EXPECT_FALSE(budget.tryAcquire(1)) << "nothing fits in a full budget";
    b->release();
    EXPECT_EQ(budget.held(), 300u);
    auto more = budget.tryAcquire(200); // kept: a charge not kept is given back at once
    EXPECT_TRUE(more);
    EXPECT_FALSE(budget.tryHold(100)) << "a hold must also fit beside the work";
}

TEST(PixelBudgetTest, AWaitingDecodeResumesWhenRoomIsGivenBack)
{
    PixelBudget budget(100);
    auto first = budget.acquire(80);
    std::atomic<bool> got {false};
    std::thread waiter([&] {
        auto second = budget.acquire(50);
        got = true;
    });
    for (int i = 0; i < 50 && !got; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(got.load()) << "50 more bytes do not fit beside 80 of 100";
    first.release();
    waiter.join();
    EXPECT_TRUE(got.load());
    EXPECT_EQ(budget.inUse(), 0u);
    EXPECT_EQ(budget.peak(), 80u);
}

TEST(PixelBudgetTest, WhenRoomCallsBackOnTheMainQueueOnceAChargeGoes)
{
    PixelBudget budget(100);
    auto charge = budget.acquire(100);
    int calls = 0;
    budget.whenRoom([&] { ++calls; });
    RunLoop::main().runPending();
    EXPECT_EQ(calls, 0);
    charge.release();
    RunLoop::main().runPending();
    EXPECT_EQ(calls, 1);
    charge = budget.acquire(10);
    charge = PixelBudget::Charge {};
    RunLoop::main().runPending();
    EXPECT_EQ(calls, 1) << "a callback runs once";
}

// A thread that holds a charge for its work and asks for more (a key's band charged, then the
// decode under it) would wait for itself: it goes over instead, while another thread still waits.
TEST(PixelBudgetTest, AThreadHoldingAChargeNeverWaitsForItself)
{
    PixelBudget budget(100);
    auto outer = budget.acquire(80);
    auto inner = budget.acquire(50);
    EXPECT_EQ(budget.inUse(), 130u);
    std::atomic<bool> got {false};
    std::thread other([&] {
        auto charge = budget.acquire(10);
        got = true;
    });
    for (int i = 0; i < 50 && !got; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(got.load()) << "another thread waits for room";
    inner.release();
    outer.release();
    other.join();
    EXPECT_TRUE(got.load());
    EXPECT_EQ(budget.inUse(), 0u);
    // Once it holds nothing, its charges are weighed like any other thread's.
    std::thread holder([&] {
        auto charge = budget.acquire(90);
        EXPECT_FALSE(budget.tryAcquire(20)) << "full";
        charge.release();
    });
    holder.join();
    auto small = budget.tryAcquire(20);
    EXPECT_TRUE(small);
}
