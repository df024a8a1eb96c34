#pragma once

// What several benchmarks share: the thread clock their per-frame figures read, and a temporary
// app home with the sample server running in this process.
#include "Kit/Core/Paths.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Net/HttpClient.h"
#include "Kit/Net/ImageCache.h"
#include "Server/SampleServer.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>
#include <sys/resource.h>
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

// A fresh app home under the temporary folder (named for the benchmark and the process), the
// HTTP client and the main loop ready, and the sample server on a free loopback port. Ends the
// server and removes the home when done.
struct ServerHome {
    explicit ServerHome(const std::string& name)
        : home(std::filesystem::temp_directory_path() / ("mirel-" + name + "-bench-" + std::to_string(::getpid())))
    {
        std::filesystem::create_directories(home);
        kit::Paths::setHome(home);
        kit::HttpClient::globalInit();
        kit::RunLoop::main().bindToCurrentThread();
        server.start(0);
    }
    ~ServerHome()
    {
        kit::ImageCache::shared().waitForDiskWritesForTesting();
        server.stop();
        server.wait();
        std::error_code ec;
        std::filesystem::remove_all(home, ec);
    }
    ServerHome(const ServerHome&) = delete;
    ServerHome& operator=(const ServerHome&) = delete;

    std::filesystem::path home;
    mirel::server::SampleServer server;
};

} // namespace bench
