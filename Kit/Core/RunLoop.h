#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace kit {

// Work for the loop or the worker pool. Move-only, so a task may own what it finishes with (a
// once-only completion, a buffer); the loop never copies one.
using Task = std::move_only_function<void()>;
using TimerId = std::uint64_t;

// The main thread's loop: a FIFO queue of closures (post may be called from any thread) and
// timers measured on kit::Clock (used from the main thread only). The desktop host drives it
// with waitAndRun; tests drive it with runUntil (real waits for network replies) and advance
// (manual clock).
class RunLoop {
public:
    static RunLoop& main();

    // Thread-safe: queues a closure to run on the main thread, after everything queued before it.
    void post(Task task);

    // Main thread only (checked). interval 0 makes a one-shot timer. Returns an id for cancelTimer.
    TimerId addTimer(double delaySeconds, double intervalSeconds, Task task);
    // Thread-safe, so an owner that goes on another thread can still stop its timer.
    void cancelTimer(TimerId id);
    bool hasTimer(TimerId id) const;

    // The running calls below are main thread only (checked).
    // Runs the queued closures (including ones they queue) and every timer that is due now.
    // Returns whether anything ran.
    bool runPending();

    // Runs until pred() is true, waiting (in real time) for work posted from other threads.
    // Timers fire as the clock allows. Returns pred()'s final value.
    bool runUntil(const std::function<bool()>& pred, double realTimeoutSeconds = 5.0);

    // Manual clock only: moves time forward in steps to each due timer, running it and the queue,
    // until `seconds` have passed.
    void advance(double seconds);

    // Waits up to maxWaitSeconds for posted work or the next timer, then runs what is due.
    void waitAndRun(double maxWaitSeconds);

    // Seconds until the next timer is due (negative when overdue), or a large number when none.
    double secondsUntilNextTimer() const;
    // The same for one-shot timers only: work already set to happen once (a page shown after a
    // moment, a message that hides itself), unlike a repeating timer's rounds, which never end.
    double secondsUntilNextOneShotTimer() const;

    // Called (from any thread) whenever work is posted, so a host waiting on another event
    // source (SDL) can wake up.
    void setWakeHandler(std::function<void()> handler);

    bool isMainThread() const;
    // Makes the calling thread the main thread (tests that start on another thread, the host).
    void bindToCurrentThread();

    // Drops every queued closure and timer (between tests).
    void resetForTesting();

private:
    RunLoop();
    bool runTasks();
    bool runDueTimers();
    double secondsUntilNext(bool oneShotOnly) const;

    struct TimerEntry {
        double due;
        double interval;
        // Shared so a repeating timer's task can run while the entry stays in the table.
        std::shared_ptr<Task> task;
    };

    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Task> m_queue;
    std::function<void()> m_wake;
    std::map<TimerId, TimerEntry> m_timers;
    TimerId m_nextTimerId = 1;
    std::atomic<std::thread::id> m_mainThread;
};

// Shorthands in the spirit of the platform's dispatch calls.
void dispatchMainAsync(Task task);
// A one-shot timer on the main loop; returns its id (cancel with RunLoop::main().cancelTimer).
TimerId dispatchAfter(double seconds, Task task);

enum class QueuePriority { High, Default, Low, Background };
// Runs work on the shared worker pool; hop back with dispatchMainAsync.
void dispatchGlobalAsync(QueuePriority priority, Task task);
// Waits until every worker job queued so far has finished (tests and shutdown).
void waitForGlobalQueueIdle();

// Work of one kind that may take at most `width` of the pool's workers at once, so work of other
// kinds always finds one: long work that anyone can start (a picture key, seconds for a camera
// photo) never holds every worker while a list's cells wait to be decoded. What is dispatched
// past the width waits in the lane, in order, and goes to the pool (at the lane's priority) as
// the lane's running work ends, one task per turn, so the pool's higher priorities come between.
// Safe from any thread; lives for the program (a lane is a static).
class WorkerLane {
public:
    // width 0: one worker fewer than the pool has, at least one (globalWorkerCount).
    explicit WorkerLane(QueuePriority priority, unsigned width = 0);
    void dispatch(Task task);
    unsigned width() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};
// The number of worker threads the pool runs work on: one for each processor the process may
// use (usableProcessorCount), at least 2 and at most 4.
unsigned globalWorkerCount();
// The processors the calling thread may run on (its affinity, which a process started on some
// cores, or a container's CPU set, narrows), or the machine's count when that cannot be read.
// At least 1.
unsigned usableProcessorCount();
// Runs body(0) .. body(count - 1) spread over the calling thread and the worker pool, and returns
// once every call has finished. The calling thread takes items too, so this is safe (if not
// faster) from a worker whose pool is busy. The order of the calls is not defined.
void concurrentPerform(std::size_t count, const std::function<void(std::size_t)>& body);
// The same on at most `maxThreads` threads, the calling one included (1 runs every call on the
// calling thread): for work too small to repay waking more threads, each of which may also set
// up memory of its own on first use.
void concurrentPerform(std::size_t count, std::size_t maxThreads, const std::function<void(std::size_t)>& body);

} // namespace kit
