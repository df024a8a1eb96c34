#pragma once

// What several benchmarks share: the thread clock their per-frame figures read, and a temporary
// app home, with or without the sample server running in this process.
#include "Kit/Core/Paths.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Net/HttpClient.h"
#include "Kit/Net/ImageCache.h"
#include "Server/SampleServer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace bench {

// The time this thread has run, in milliseconds, so that other work on a shared machine does not
// count.
inline double threadMilliseconds()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// What the kernel counted for this thread over one frame, beside its processor time: page faults
// (fresh memory costs kernel time, which the thread's clock counts), context switches, and the
// split of the time between user and kernel. Start it before the frame's work; `report` prints
// the frame when `trace` is set, so a slow frame can be told from the others by what it did.
struct FrameProbe {
    static rusage now()
    {
        rusage r {};
        getrusage(RUSAGE_THREAD, &r);
        return r;
    }
    static double ms(const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; }

    FrameProbe()
        : start(now())
    {
        clock_gettime(CLOCK_MONOTONIC, &wall);
    }
    // One line: the frame's number and place, its time, and the kernel's counts for it.
    void report(const char* bench, long frame, double at, double cpuMs, const char* split) const
    {
        rusage end = now();
        std::fprintf(stderr, "%s frame %ld at %.0f (monotonic %ld.%06ld): %.1f ms (%s) user %.1f sys %.1f, minor faults %ld, major %ld, switches %ld voluntary %ld involuntary\n",
            bench, frame, at, static_cast<long>(wall.tv_sec), wall.tv_nsec / 1000, cpuMs, split, ms(end.ru_utime) - ms(start.ru_utime), ms(end.ru_stime) - ms(start.ru_stime), end.ru_minflt - start.ru_minflt,
            end.ru_majflt - start.ru_majflt, end.ru_nvcsw - start.ru_nvcsw, end.ru_nivcsw - start.ru_nivcsw);
    }
    rusage start;
    timespec wall {};
};

// The frame time above which a bench names its frames, from the environment variable `name`
// (milliseconds; 0 names every frame); negative when it is not set.
inline double traceThreshold(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value ? std::atof(value) : -1;
}

// The main loop driven one step at a time, each step timed: a step is one runPending() (the
// queued closures, those they queue in turn, and the timers due), or a call the bench makes as
// the user's tap would. No frame can be drawn during a step, so the longest step is the longest
// the window stands still. Both clocks: the wall clock (what the user sees, load included) and
// the main thread's processor time (the work itself, whatever the machine's load).
struct MainLoopGaps {
    double longestWallMs = 0;
    double longestCpuMs = 0;
    long steps = 0;
    long stepsOver16Ms = 0; // by processor time

    void step(const std::function<void()>& work)
    {
        timespec a {}, b {};
        clock_gettime(CLOCK_MONOTONIC, &a);
        const double cpu = threadMilliseconds();
        work();
        const double cpuMs = threadMilliseconds() - cpu;
        clock_gettime(CLOCK_MONOTONIC, &b);
        const double wallMs = static_cast<double>(b.tv_sec - a.tv_sec) * 1e3 + static_cast<double>(b.tv_nsec - a.tv_nsec) / 1e6;
        longestWallMs = std::max(longestWallMs, wallMs);
        longestCpuMs = std::max(longestCpuMs, cpuMs);
        stepsOver16Ms += cpuMs > 16 ? 1 : 0;
        ++steps;
    }

    // Steps the main loop until done() holds or `seconds` of wall time have passed; between steps
    // it waits a millisecond when nothing ran. Answers done().
    bool runUntil(const std::function<bool()>& done, double seconds)
    {
        timespec start {};
        clock_gettime(CLOCK_MONOTONIC, &start);
        for (;;) {
            bool ran = false;
            step([&] { ran = kit::RunLoop::main().runPending(); });
            if (done())
                return true;
            timespec now {};
            clock_gettime(CLOCK_MONOTONIC, &now);
            if (static_cast<double>(now.tv_sec - start.tv_sec) + static_cast<double>(now.tv_nsec - start.tv_nsec) / 1e9 > seconds)
                return done();
            if (!ran)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    void print(const char* what) const
    {
        std::printf("%s: %ld main-loop steps, longest %.1f ms wall / %.1f ms main-thread processor time, %ld over 16 ms (processor)\n", what,
            steps, longestWallMs, longestCpuMs, stepsOver16Ms);
    }
};

// A process's peak resident memory so far, and now, in MiB (from /proc/PID/status); this
// process's when `pid` is 0.
inline double residentMegabytesOf(pid_t pid, const char* field = "VmHWM:")
{
    FILE* f = std::fopen(pid ? ("/proc/" + std::to_string(pid) + "/status").c_str() : "/proc/self/status", "r");
    if (!f)
        return 0;
    char line[256];
    double kib = 0;
    const std::size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, n) == 0)
            kib = std::atof(line + n);
    std::fclose(f);
    return kib / 1024;
}

// This process's peak resident memory so far, and now, in MiB.
inline double residentMegabytes(const char* field = "VmHWM:") { return residentMegabytesOf(0, field); }

// A fresh app home under the temporary folder (named for the benchmark and the process), the
// HTTP client and the main loop ready. Removes the home when done.
struct AppHome {
    explicit AppHome(const std::string& name)
        : home(std::filesystem::temp_directory_path() / ("mirel-" + name + "-bench-" + std::to_string(::getpid())))
    {
        std::filesystem::create_directories(home);
        kit::Paths::setHome(home);
        kit::HttpClient::globalInit();
        kit::RunLoop::main().bindToCurrentThread();
    }
    ~AppHome()
    {
        kit::ImageCache::shared().waitForDiskWritesForTesting();
        std::error_code ec;
        std::filesystem::remove_all(home, ec);
    }
    AppHome(const AppHome&) = delete;
    AppHome& operator=(const AppHome&) = delete;

    std::filesystem::path home;
};

// An app home with the sample server running in this process on a free loopback port. Ends the
// server when done.
struct ServerHome : AppHome {
    explicit ServerHome(const std::string& name)
        : AppHome(name)
    {
        server.start(0);
    }
    ~ServerHome()
    {
        kit::ImageCache::shared().waitForDiskWritesForTesting();
        server.stop();
        server.wait();
    }
    ServerHome(const ServerHome&) = delete;
    ServerHome& operator=(const ServerHome&) = delete;

    mirel::server::SampleServer server;
};

} // namespace bench
