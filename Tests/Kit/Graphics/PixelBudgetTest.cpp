#include "Kit/Core/RunLoop.h"
#include "Kit/Graphics/FirstFrameJpeg.h"
#include "Kit/Graphics/GifDecoder.h"
#include "Kit/Graphics/ImageDecoder.h"
#include "Kit/Graphics/JpegCodec.h"
#include "Kit/Graphics/PixelBudget.h"
#include "Kit/Graphics/PngCodec.h"
#include "Support/PictureSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <random>
#include <thread>
#include <vector>

using namespace kit;
using namespace kit::test;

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

// Promise: the main thread never waits for the pixel budget. The budget is filled by work held
// on another thread, which gives it back only once the main thread's decode has returned: a
// decode that waited for room would wait for ever, so the holder gives up after a bound far past
// any decode's time and the case fails. Each kind of decode the main thread may run goes on, and
// is charged all the same (over the budget), so the workers wait for it as for any other work.
TEST(PixelBudgetTest, EveryDecodeOnTheMainThreadGoesOnWhileOtherWorkFillsTheBudget)
{
    ASSERT_TRUE(RunLoop::main().isMainThread());
    const std::string gif = ordinaryGif(64, 48, 0x2050A0, 0xC08020, 3);
    const std::string jpeg = plainJpeg(64, 48, 0x2878C8);
    const std::string png = *PngCodec::encode(photoLikeFrame(64, 48, 1));
    auto errorOf = [](const auto& made) { return made ? std::string() : made.error(); };
    auto key = [](const std::string& file) {
        std::string out;
        auto made = FirstFrameJpeg::encode(file, 1.0, [&](std::string_view piece) { out.append(piece); }, PixelBudget::shared());
        return !made ? made.error() : JpegCodec::matches(out) ? std::string() : std::string("no key");
    };
    struct Case {
        const char* what;
        std::function<std::string()> decode;
    };
    const Case cases[] = {
        {"a GIF's first frame for a view", [&] { return errorOf(ImageDecoder::decodeForView(gif, 1, 32, ImageDecoder::Fit::Inside)); }},
        {"a GIF whole", [&] { return errorOf(GifDecoder::decode(gif)); }},
        {"a GIF through a frame reader",
            [&] {
                auto reader = GifFrameReader::open(gif);
                if (!reader)
                    return reader.error();
                auto read = (*reader)->next();
                return !read ? read.error() : *read ? std::string() : std::string("no frame");
            }},
        {"a JPEG for a view", [&] { return errorOf(ImageDecoder::decodeForView(jpeg, 1, 32, ImageDecoder::Fit::Inside)); }},
        {"a PNG for a view", [&] { return errorOf(ImageDecoder::decodeForView(png, 1, 32, ImageDecoder::Fit::Inside)); }},
        {"a JPEG's key", [&] { return key(jpeg); }},
        {"a GIF's first-frame key", [&] { return key(gif); }},
    };
    PixelBudget& budget = PixelBudget::shared();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(budget.inUse(), 0u);
        std::promise<void> filled, returned;
        std::future<void> decodeReturned = returned.get_future();
        bool gaveUp = false;
        std::thread holder([&] {
            auto charge = budget.acquire(budget.capacity());
            filled.set_value();
            gaveUp = decodeReturned.wait_for(std::chrono::seconds(60)) != std::future_status::ready;
        });
        filled.get_future().wait();
        budget.resetPeak();
        const std::string error = c.decode();
        const std::size_t peak = budget.peak();
        returned.set_value();
        holder.join();
        EXPECT_FALSE(gaveUp) << "the main thread waited for the budget";
        EXPECT_EQ(error, "");
        EXPECT_GT(peak, budget.capacity()) << "charged, over the budget";
        EXPECT_EQ(budget.inUse(), 0u);
    }
}
