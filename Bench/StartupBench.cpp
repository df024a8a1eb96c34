// Process start to the first rendered frame: the mirel program is started against the sample
// server and timed until it reports its first frame (--exit-after-first-frame). "Headless" is the
// program with no display; "Window" opens its SDL window on SDL's offscreen video driver, so the
// figure includes creating the window, its renderer and the first upload and present.
// Counters: inside_ms is the program's own count from its start to the frame (without loading
// its libraries); cpu_ms is its processor time to its exit, which a busy machine changes least.
#include "Server/SampleServer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

std::filesystem::path mirelProgram()
{
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "mirel";
}

struct Run {
    double seconds = -1;      // spawn to the first-frame line, seen from outside
    double insideMs = -1;     // what the program counted from its own start
    double cpuMs = -1;        // the program's processor time, user and system, to its exit
};

// Starts the program, reads its output until the first-frame line, and reaps it.
Run startOnce(const std::vector<std::string>& argv, const std::map<std::string, std::string>& setEnv, const std::vector<std::string>& unsetEnv)
{
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        auto eq = entry.find('=');
        if (eq != std::string::npos)
            env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& key : unsetEnv)
        env.erase(key);
    for (const auto& [k, v] : setEnv)
        env[k] = v;
    std::vector<std::string> envStrings;
    for (const auto& [k, v] : env)
        envStrings.push_back(k + "=" + v);
    std::vector<char*> envp, args;
    for (auto& s : envStrings)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argCopy = argv;
    for (auto& s : argCopy)
        args.push_back(s.data());
    args.push_back(nullptr);

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    Run run;
    if (rc != 0) {
        ::close(fds[0]);
        return run;
    }
    std::string output;
    const std::string marker = "first frame after ";
    char buffer[4096];
    for (;;) {
        pollfd p {fds[0], POLLIN, 0};
        if (::poll(&p, 1, 30000) <= 0)
            break;
        ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        output.append(buffer, static_cast<std::size_t>(n));
        auto at = output.find(marker);
        if (at != std::string::npos && output.find('\n', at) != std::string::npos) {
            run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            run.insideMs = std::atof(output.c_str() + at + marker.size());
            break;
        }
    }
    ::close(fds[0]);
    int status = 0;
    rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        run.seconds = -1;
    auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    run.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
    return run;
}

void startToFirstFrame(benchmark::State& state, bool window)
{
    auto program = mirelProgram();
    if (!std::filesystem::exists(program)) {
        state.SkipWithError("the mirel program is not built");
        return;
    }
    mirel::server::SampleServer server;
    if (server.start(0) <= 0) {
        state.SkipWithError("the sample server cannot listen");
        return;
    }
    auto home = std::filesystem::temp_directory_path() / ("mirel-startup-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    std::vector<std::string> argv {program.string(), "--home", home.string(), "--api", server.apiBase(), "--exit-after-first-frame"};
    std::map<std::string, std::string> setEnv;
    if (window)
        setEnv["SDL_VIDEODRIVER"] = "offscreen";
    else
        argv.push_back("--headless");
    const std::vector<std::string> unsetEnv {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};

    startOnce(argv, setEnv, unsetEnv); // the first start makes the home's folders
    double insideTotal = 0, cpuTotal = 0;
    for (auto _ : state) {
        Run run = startOnce(argv, setEnv, unsetEnv);
        if (run.seconds < 0) {
            state.SkipWithError("the program did not report a first frame");
            break;
        }
        state.SetIterationTime(run.seconds);
        insideTotal += run.insideMs;
        cpuTotal += run.cpuMs;
    }
    if (state.iterations() > 0) {
        state.counters["inside_ms"] = insideTotal / static_cast<double>(state.iterations());
        state.counters["cpu_ms"] = cpuTotal / static_cast<double>(state.iterations());
    }
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
}

void BM_StartToFirstFrameHeadless(benchmark::State& state) { startToFirstFrame(state, false); }
void BM_StartToFirstFrameWindow(benchmark::State& state) { startToFirstFrame(state, true); }

} // namespace

BENCHMARK(BM_StartToFirstFrameHeadless)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_StartToFirstFrameWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

BENCHMARK_MAIN();
