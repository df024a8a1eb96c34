#include "Kit/Core/RunLoop.h"

#include "Kit/Core/Check.h"
#include "Kit/Core/Clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <memory>
#include <vector>

#include <sched.h>

namespace kit {

RunLoop::RunLoop()
    : m_mainThread(std::this_thread::get_id())
{
}

RunLoop& RunLoop::main()
{
    // Never destroyed: the network thread and the workers may still hand over results while
    // the program's static destructors run at exit (a transfer that never ends, a late reply).
    static RunLoop* loop = new RunLoop();
    return *loop;
}

namespace {

// The main loop is made while the program starts, on the thread that starts it: were a worker the
// first to ask for it, that worker would be taken for the main thread (and, for one, never wait
// for the pixel budget) and the real main thread would fail every main-thread check.
[[maybe_unused]] const RunLoop& boundAtStart = RunLoop::main();

} // namespace

void RunLoop::post(Task task)
{
    std::function<void()> wake;
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(task));
        wake = m_wake;
    }
    m_cv.notify_all();
    if (wake)
        wake();
}

TimerId RunLoop::addTimer(double delaySeconds, double intervalSeconds, Task task)
{
    KIT_CHECK_MAIN_THREAD();
    std::lock_guard lock(m_mutex);
    TimerId id = m_nextTimerId++;
    m_timers.emplace(id, TimerEntry{Clock::now() + std::max(0.0, delaySeconds), std::max(0.0, intervalSeconds),
                             std::make_shared<Task>(std::move(task))});
    return id;
}

void RunLoop::cancelTimer(TimerId id)
{
    std::lock_guard lock(m_mutex);
    m_timers.erase(id);
}

bool RunLoop::hasTimer(TimerId id) const
{
    std::lock_guard lock(m_mutex);
    return m_timers.count(id) != 0;
}

bool RunLoop::runTasks()
{
    bool ran = false;
    for (;;) {
        Task task;
        {
            std::lock_guard lock(m_mutex);
            if (m_queue.empty())
                break;
            task = std::move(m_queue.front());
            m_queue.pop_front();
        }
        ran = true;
        if (task)
            task();
    }
    return ran;
}

bool RunLoop::runDueTimers()
{
    // Fire in order of due time; a timer added while firing waits for the next pass unless due.
    bool ran = false;
    for (;;) {
        std::shared_ptr<Task> task;
        {
            std::lock_guard lock(m_mutex);
            double now = Clock::now();
            auto best = m_timers.end();
            for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
                if (it->second.due <= now && (best == m_timers.end() || it->second.due < best->second.due))
                    best = it;
            }
            if (best == m_timers.end())
                break;
            task = best->second.task;
            if (best->second.interval > 0) {
                // A repeating timer keeps its rhythm; missed beats are not replayed one by one.
                double next = best->second.due + best->second.interval;
                if (next <= now)
                    next = now + best->second.interval;
                best->second.due = next;
            } else {
                m_timers.erase(best);
            }
        }
        ran = true;
        if (task && *task)
            (*task)();
        runTasks();
    }
    return ran;
}

bool RunLoop::runPending()
{
    KIT_CHECK_MAIN_THREAD();
    bool ran = runTasks();
    ran = runDueTimers() || ran;
    ran = runTasks() || ran;
    return ran;
}

double RunLoop::secondsUntilNextTimer() const { return secondsUntilNext(false); }

double RunLoop::secondsUntilNextOneShotTimer() const { return secondsUntilNext(true); }

double RunLoop::secondsUntilNext(bool oneShotOnly) const
{
    std::lock_guard lock(m_mutex);
    double best = std::numeric_limits<double>::max();
    double now = Clock::now();
    for (auto& [id, t] : m_timers)
        if (!oneShotOnly || t.interval <= 0)
            best = std::min(best, t.due - now);
    return best;
}

void RunLoop::waitAndRun(double maxWaitSeconds)
{
    runPending();
    double wait = maxWaitSeconds;
    if (!Clock::isManual())
        wait = std::min(wait, std::max(0.0, secondsUntilNextTimer()));
    {
        std::unique_lock lock(m_mutex);
        if (m_queue.empty() && wait > 0)
            m_cv.wait_for(lock, std::chrono::duration<double>(wait));
    }
    runPending();
}

bool RunLoop::runUntil(const std::function<bool()>& pred, double realTimeoutSeconds)
{
    KIT_CHECK_MAIN_THREAD();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(realTimeoutSeconds);
    for (;;) {
        runPending();
        if (pred())
            return true;
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return pred();
        double left = std::chrono::duration<double>(deadline - now).count();
        waitAndRun(std::min(left, 0.02));
        if (pred())
            return true;
    }
}

void RunLoop::advance(double seconds)
{
    if (!Clock::isManual()) {
        runPending();
        return;
    }
    double end = Clock::now() + seconds;
    runPending();
    for (;;) {
        double untilNext = secondsUntilNextTimer();
        double now = Clock::now();
        if (now + std::max(0.0, untilNext) > end + 1e-12)
            break;
        if (untilNext > 0)
            Clock::advanceManual(untilNext);
        runPending();
    }
    double now = Clock::now();
    if (end > now)
        Clock::advanceManual(end - now);
    runPending();
}

void RunLoop::setWakeHandler(std::function<void()> handler)
{
    std::lock_guard lock(m_mutex);
    m_wake = std::move(handler);
}

bool RunLoop::isMainThread() const
{
    return std::this_thread::get_id() == m_mainThread;
}

void RunLoop::bindToCurrentThread()
{
    m_mainThread = std::this_thread::get_id();
}

void RunLoop::resetForTesting()
{
    std::lock_guard lock(m_mutex);
    m_queue.clear();
    m_timers.clear();
}

void dispatchMainAsync(Task task)
{
    RunLoop::main().post(std::move(task));
}

TimerId dispatchAfter(double seconds, Task task)
{
    return RunLoop::main().addTimer(seconds, 0, std::move(task));
}

namespace {

// A small pool of worker threads serving every global queue; higher priorities are taken first.
class WorkerPool {
public:
    static WorkerPool& shared()
    {
        // Leaked on purpose: workers may still be running when static destructors run.
        static WorkerPool* pool = new WorkerPool();
        return *pool;
    }

    void submit(QueuePriority priority, Task task)
    {
        {
            std::lock_guard lock(m_mutex);
            m_queues[static_cast<int>(priority)].push_back(std::move(task));
            ++m_pending;
        }
        m_cv.notify_one();
    }

    void waitIdle()
    {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [&] { return m_pending == 0; });
    }

private:
    WorkerPool()
    {
        // More workers than usable processors only take turns with the main thread on them.
        unsigned n = std::clamp(usableProcessorCount(), 2u, 4u);
        for (unsigned i = 0; i < n; ++i)
            std::thread([this] { work(); }).detach();
        m_size = n;
    }

public:
    unsigned size() const { return m_size; }

private:

    void work()
    {
        for (;;) {
            Task task;
            {
                std::unique_lock lock(m_mutex);
                m_cv.wait(lock, [&] {
                    return std::any_of(std::begin(m_queues), std::end(m_queues), [](auto& q) { return !q.empty(); });
                });
                for (auto& q : m_queues) {
                    if (!q.empty()) {
                        task = std::move(q.front());
                        q.pop_front();
                        break;
                    }
                }
            }
            if (task)
                task();
            // What the task held goes before the pool counts it done: a caller that waited for
            // the pool to be idle finds its captures released.
            task = nullptr;
            {
                std::lock_guard lock(m_mutex);
                --m_pending;
                if (m_pending == 0)
                    m_idle.notify_all();
            }
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::condition_variable m_idle;
    std::deque<Task> m_queues[4];
    int m_pending = 0;
    unsigned m_size = 0;
};

// Shared by the caller of concurrentPerform and the pool jobs helping it; a job that starts
// after every item was taken finds nothing left and never touches the (by then gone) body.
struct ConcurrentWork {
    std::atomic<std::size_t> next{0};
    std::size_t count = 0;
    const std::function<void(std::size_t)>* body = nullptr;
    std::mutex mutex;
    std::condition_variable finished;
    std::size_t done = 0;

    void run()
    {
        std::size_t ran = 0;
        for (std::size_t i; (i = next.fetch_add(1)) < count; ++ran)
            (*body)(i);
        if (ran == 0)
            return;
        std::lock_guard lock(mutex);
        done += ran;
        if (done == count)
            finished.notify_all();
    }
};

} // namespace

void dispatchGlobalAsync(QueuePriority priority, Task task)
{
    WorkerPool::shared().submit(priority, std::move(task));
}

unsigned globalWorkerCount()
{
    return WorkerPool::shared().size();
}

struct WorkerLane::State : std::enable_shared_from_this<State> {
    QueuePriority priority = QueuePriority::Default;
    unsigned width = 1;
    std::mutex mutex;
    std::deque<Task> waiting;
    unsigned running = 0;

    // One turn on a worker: the task at the head of the lane; then the next turn is handed to
    // the pool, or the lane's place given back when nothing waits. (A turn may find the lane
    // empty: another turn took the task it was handed on for.)
    void turn()
    {
        Task task;
        {
            std::lock_guard lock(mutex);
            if (waiting.empty()) {
                --running;
                return;
            }
            task = std::move(waiting.front());
            waiting.pop_front();
        }
        task();
        task = nullptr;
        std::lock_guard lock(mutex);
        if (waiting.empty())
            --running;
        else
            WorkerPool::shared().submit(priority, [self = shared_from_this()] { self->turn(); });
    }
};

WorkerLane::WorkerLane(QueuePriority priority, unsigned width)
    : m_state(std::make_shared<State>())
{
    m_state->priority = priority;
    m_state->width = width > 0 ? width : std::max(1u, globalWorkerCount() - 1);
}

void WorkerLane::dispatch(Task task)
{
    std::lock_guard lock(m_state->mutex);
    m_state->waiting.push_back(std::move(task));
    if (m_state->running < m_state->width) {
        ++m_state->running;
        WorkerPool::shared().submit(m_state->priority, [state = m_state] { state->turn(); });
    }
}

unsigned WorkerLane::width() const
{
    return m_state->width;
}

unsigned usableProcessorCount()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        if (const int count = CPU_COUNT(&allowed); count > 0)
            return static_cast<unsigned>(count);
    }
    // More processors than the set holds, or no affinity to read.
    return std::max(1u, std::thread::hardware_concurrency());
}

void waitForGlobalQueueIdle()
{
    WorkerPool::shared().waitIdle();
}

void concurrentPerform(std::size_t count, const std::function<void(std::size_t)>& body)
{
    concurrentPerform(count, count, body);
}

void concurrentPerform(std::size_t count, std::size_t maxThreads, const std::function<void(std::size_t)>& body)
{
    if (count == 0)
        return;
    if (count == 1 || maxThreads <= 1) {
        for (std::size_t i = 0; i < count; ++i)
            body(i);
        return;
    }
    auto work = std::make_shared<ConcurrentWork>();
    work->count = count;
    work->body = &body;
    const std::size_t helpers = std::min({count - 1, maxThreads - 1, std::size_t {WorkerPool::shared().size()}});
    for (std::size_t i = 0; i < helpers; ++i)
        WorkerPool::shared().submit(QueuePriority::High, [work] { work->run(); });
    work->run();
    std::unique_lock lock(work->mutex);
    work->finished.wait(lock, [&] { return work->done == work->count; });
}

} // namespace kit
