#pragma once

// What several benchmarks share: the thread clock their per-frame figures read, and a temporary
// app home with the sample server running in this process.
#include "Kit/Core/Paths.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Net/HttpClient.h"
#include "Kit/Net/ImageCache.h"
#include "Server/SampleServer.h"

#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>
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
