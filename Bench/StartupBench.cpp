// Process start to the first rendered frame: the mirel program is started against the sample
// server and timed until it reports its first frame (--exit-after-first-frame). "Headless" is the
// program with no display; "Window" opens its SDL window on SDL's offscreen video driver, so the
// figure includes creating the window, its renderer and the first upload and present.
// Counters: inside_ms is the program's own count from its start to the frame (without loading
// its libraries); cpu_ms is its processor time to its exit, which a busy machine changes least.
//
// A newcomer starts from a fresh, empty home every run (made and removed outside the timing), so
// nothing a run before stored helps. A returning user's home is the one the program made on its
// first start, with the one setting the first-launch guide's last tap stores added to the
// settings file as the program wrote it.
#include "Server/SampleServer.h"
#include "Support/ChildProcess.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using Environment = std::map<std::string, std::optional<std::string>>;

struct Run {
    double seconds = -1;      // spawn to the first-frame line, seen from outside
    double insideMs = -1;     // what the program counted from its own start
    double cpuMs = -1;        // the program's processor time, user and system, to its exit
};

// Starts the program, reads its output until the first-frame line, and reaps it. A program
// that never reports the frame, or does not end, is killed rather than waited on forever.
Run startOnce(const std::vector<std::string>& argv, const Environment& environment)
{
    const std::string marker = "first frame after ";
    Run run;
    auto start = std::chrono::steady_clock::now();
    kit::test::ChildProcess child(argv, environment);
    if (!child.started())
        return run;
    auto line = child.waitForLine(marker, 30);
    if (line) {
        run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        run.insideMs = std::atof(line->c_str() + line->find(marker) + marker.size());
    }
    auto status = child.wait(30);
    if (!status || *status != 0)
        run.seconds = -1;
    run.cpuMs = child.cpuMs().value_or(-1);
    return run;
}

void startToFirstFrame(benchmark::State& state, bool window, bool returning)
{
    auto program = kit::test::builtProgram("mirel");
    if (!program) {
        state.SkipWithError("the mirel program is not built");
        return;
    }
    mirel::server::SampleServer server;
    if (server.start(0) <= 0) {
        state.SkipWithError("the sample server cannot listen");
        return;
    }
    const auto base = std::filesystem::temp_directory_path() / ("mirel-startup-bench-" + std::to_string(::getpid()));
    int homes = 0;
    auto freshHome = [&] {
        auto home = base / std::to_string(homes++);
        std::filesystem::create_directories(home);
        return home;
    };
    auto argvFor = [&](const std::filesystem::path& home) {
        std::vector<std::string> argv {program->string(), "--home", home.string(), "--api", server.apiBase(), "--exit-after-first-frame"};
        if (!window)
            argv.push_back("--headless");
        return argv;
    };
    Environment environment {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"SDL_VIDEODRIVER", std::nullopt}};
    if (window)
        environment["SDL_VIDEODRIVER"] = "offscreen";

    std::filesystem::path home = freshHome();
    if (returning) {
        startOnce(argvFor(home), environment); // the first start makes the home and its settings
        // Past the first-launch guide: its window stays hidden and its pictures are never drawn.
        const auto file = home / "Library/Preferences/defaults.json";
        nlohmann::json settings = nlohmann::json::object();
        if (std::ifstream in(file); in)
            settings = nlohmann::json::parse(in, nullptr, false);
        if (!settings.is_object()) {
            state.SkipWithError("the program's settings file is not a JSON object");
            return;
        }
        settings["isFirstLaunch"] = true;
        std::ofstream(file) << settings.dump();
    }
    double insideTotal = 0, cpuTotal = 0;
    for (auto _ : state) {
        if (!returning) {
            state.PauseTiming();
            std::error_code ec;
            std::filesystem::remove_all(home, ec);
            home = freshHome();
            state.ResumeTiming();
        }
        Run run = startOnce(argvFor(home), environment);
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
    std::filesystem::remove_all(base, ec);
}

// A newcomer's start draws the guide's first page over the shell; a returning user's the shell.
void BM_StartToFirstFrameHeadless(benchmark::State& state) { startToFirstFrame(state, false, false); }
void BM_StartToFirstFrameWindow(benchmark::State& state) { startToFirstFrame(state, true, false); }
void BM_StartToFirstFrameHeadlessReturning(benchmark::State& state) { startToFirstFrame(state, false, true); }
void BM_StartToFirstFrameWindowReturning(benchmark::State& state) { startToFirstFrame(state, true, true); }

} // namespace

BENCHMARK(BM_StartToFirstFrameHeadless)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_StartToFirstFrameWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_StartToFirstFrameHeadlessReturning)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_StartToFirstFrameWindowReturning)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

BENCHMARK_MAIN();
