#pragma once

// The frames of a bench that drives a screen as a user would: each frame is one step of the
// manual clock (a sixtieth of a second), the main loop's pending work and one paint of the
// screen, timed by the main thread's processor time so that other work on a shared machine
// does not count.
#include "Bench/BenchSupport.h"
#include "Kit/Core/Clock.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/UI/Views/Renderer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

#include <sys/resource.h>

namespace bench {

// What a run of frames cost the main thread, in milliseconds.
struct FrameFigures {
    long frames = 0;
    long over16 = 0; // frames over the 16 ms of a frame at 60 a second
    double slowest = 0;
    double slowestWall = 0;
    double total = 0;

    void add(double cpu, double wall)
    {
        ++frames;
        over16 += cpu > 16 ? 1 : 0;
        slowest = std::max(slowest, cpu);
        slowestWall = std::max(slowestWall, wall);
        total += cpu;
    }
    double mean() const { return frames ? total / static_cast<double>(frames) : 0; }
};

class FramePump {
public:
    // `observe` hears each frame's processor time after it is counted (for a bench's own
    // splits and traces).
    explicit FramePump(std::function<void(double cpuMs)> observe = {})
        : m_observe(std::move(observe))
        , m_trace(std::getenv("BENCH_FRAME_TRACE") != nullptr)
    {
    }

    // One frame; answers its processor time on the main thread.
    double frame()
    {
        rusage before {};
        if (m_trace)
            getrusage(RUSAGE_THREAD, &before);
        const auto start = std::chrono::steady_clock::now();
        const double cpu = threadMilliseconds();
        kit::RunLoop::main().advance(1.0 / 60.0);
        const double advanced = threadMilliseconds();
        kit::RunLoop::main().runPending();
        const double ran = threadMilliseconds();
        renderer.renderScreen();
        const double spent = threadMilliseconds() - cpu;
        if (m_trace && spent > 16) {
            // BENCH_FRAME_TRACE=1: where a slow frame went, and the fresh pages it touched.
            rusage after {};
            getrusage(RUSAGE_THREAD, &after);
            std::fprintf(stderr, "frame %ld: %.1f ms (clock %.1f, pending work %.1f, paint %.1f), %ld minor faults\n", figures.frames, spent,
                advanced - cpu, ran - advanced, cpu + spent - ran, after.ru_minflt - before.ru_minflt);
        }
        figures.add(spent, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (m_observe)
            m_observe(spent);
        return spent;
    }

    void frames(int count)
    {
        for (int f = 0; f < count; ++f)
            frame();
    }

    // Frames a millisecond of wall time apart (the network and the worker pool at work between
    // them) until `done` holds, 3000 at the most, then `after` more.
    void framesUntil(const std::function<bool()>& done, int after = 10)
    {
        for (int f = 0; f < 3000 && !done(); ++f) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            frame();
        }
        frames(after);
    }

    kit::Renderer renderer;
    FrameFigures figures;

private:
    std::function<void(double)> m_observe;
    bool m_trace;
};

} // namespace bench
