#include "Kit/Core/Clock.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Core/Timer.h"
#include "Support/ChildProcess.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

#include <sched.h>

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

// A lane's work takes at most its width of the pool's workers, in the order it was dispatched,
// and work outside the lane is taken by the workers it leaves while the lane's work is held: by
// default every worker but one, so a lane full of long work never stops other work.
TEST(WorkerLaneTest, LeavesWorkersForOtherWorkWhileItsOwnIsHeld)
{
    ASSERT_GE(globalWorkerCount(), 2u);
    EXPECT_EQ(WorkerLane(QueuePriority::Default).width(), globalWorkerCount() - 1);
    for (const unsigned width : {1u, globalWorkerCount() - 1}) {
        SCOPED_TRACE(width);
        WorkerLane lane(QueuePriority::High, width);
        std::mutex mutex;
        std::condition_variable changed;
        bool released = false;
        int running = 0, mostRunning = 0;
        std::vector<int> order;
        const int tasks = 3 * static_cast<int>(width) + 2;
        for (int i = 0; i < tasks; ++i) {
            lane.dispatch([&, i] {
                std::unique_lock lock(mutex);
                order.push_back(i);
                mostRunning = std::max(mostRunning, ++running);
                changed.notify_all();
                changed.wait(lock, [&] { return released; });
                --running;
            });
        }
        {
            // The lane's first tasks hold their workers; other work, even of a lower priority,
            // still runs.
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return running == static_cast<int>(width); });
        }
        int other = 0;
        for (int i = 0; i < 4; ++i) {
            dispatchGlobalAsync(QueuePriority::Low, [&] {
                std::lock_guard lock(mutex);
                ++other;
                changed.notify_all();
            });
        }
        {
            // (A lane that took every worker would leave them waiting: the wait gives up then.)
            std::unique_lock lock(mutex);
            EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return other == 4; })) << "other work ran meanwhile";
            EXPECT_EQ(running, static_cast<int>(width));
            released = true;
        }
        changed.notify_all();
        waitForGlobalQueueIdle();
        EXPECT_EQ(mostRunning, static_cast<int>(width));
        std::vector<int> inOrder(static_cast<std::size_t>(tasks));
        std::iota(inOrder.begin(), inOrder.end(), 0);
        if (width == 1) {
            EXPECT_EQ(order, inOrder) << "one at a time, in order";
        } else {
            std::sort(order.begin(), order.end());
            EXPECT_EQ(order, inOrder) << "each once";
        }
    }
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

namespace {

// The calling thread kept to the first `count` processors it may use while the object lives; a
// process it starts meanwhile inherits them, as one started with taskset does.
class KeptToProcessors {
public:
    explicit KeptToProcessors(int count)
    {
        CPU_ZERO(&m_before);
        if (sched_getaffinity(0, sizeof m_before, &m_before) != 0)
            return;
        cpu_set_t some;
        CPU_ZERO(&some);
        int taken = 0;
        for (int cpu = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
            if (CPU_ISSET(cpu, &m_before)) {
                CPU_SET(cpu, &some);
                ++taken;
            }
        }
        m_kept = taken == count && sched_setaffinity(0, sizeof some, &some) == 0;
    }
    ~KeptToProcessors()
    {
        if (m_kept)
            sched_setaffinity(0, sizeof m_before, &m_before);
    }
    KeptToProcessors(const KeptToProcessors&) = delete;
    KeptToProcessors& operator=(const KeptToProcessors&) = delete;
    bool kept() const { return m_kept; }

private:
    cpu_set_t m_before;
    bool m_kept = false;
};

} // namespace

// The worker pool has a worker for each processor the process may use, at least 2 and at most 4:
// a process started on one processor of a larger machine starts two workers, not one for each
// processor of the machine. Counts beyond the processors this run may use are not tried.
TEST(WorkerPoolTest, CountsTheProcessorsTheProcessMayUse)
{
    const auto program = test::builtProgram("worker-count");
    ASSERT_TRUE(program) << "worker-count is built with this test program";
    const unsigned allowed = usableProcessorCount();
    ASSERT_GE(allowed, 1u);
    EXPECT_LE(allowed, std::max(1u, std::thread::hardware_concurrency()));
    struct Case {
        unsigned processors, workers;
    } cases[] = {{1, 2}, {2, 2}, {3, 3}, {6, 4}};
    for (const Case& c : cases) {
        if (c.processors > allowed)
            continue;
        SCOPED_TRACE(c.processors);
        const KeptToProcessors kept(static_cast<int>(c.processors));
        ASSERT_TRUE(kept.kept());
        EXPECT_EQ(usableProcessorCount(), c.processors) << "counted in this thread";
        const auto said = test::ChildProcess::capture({program->string()});
        ASSERT_TRUE(said) << "worker-count ran";
        EXPECT_EQ(*said, "workers " + std::to_string(c.workers) + " of " + std::to_string(c.processors) + " usable\n");
    }
    EXPECT_EQ(usableProcessorCount(), allowed) << "this thread's processors given back";
}
