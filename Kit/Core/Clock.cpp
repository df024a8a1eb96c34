/*
 * Gives monotonic and wall time, either from the system's clocks or, in manual mode, from one
 * number moved by hand. Manual wall time is that number plus an offset set on entry, so a single
 * advance moves both alike. An atomic flag picks the mode and a mutex guards the numbers.
 */
#include "Kit/Core/Clock.h"

#include <atomic>
#include <chrono>
#include <mutex>

namespace kit {

namespace {
std::atomic<bool> g_manual{false};
std::mutex g_mutex;
double g_manualNow = 0;
double g_manualWallOffset = 0;

double realMonotonic()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double realWall()
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}
} // namespace

double Clock::now()
{
    if (!g_manual.load())
        return realMonotonic();
    std::lock_guard lock(g_mutex);
    return g_manualNow;
}

double Clock::wallNow()
{
    if (!g_manual.load())
        return realWall();
    std::lock_guard lock(g_mutex);
    return g_manualWallOffset + g_manualNow;
}

void Clock::useManual(double wallStart)
{
    std::lock_guard lock(g_mutex);
    g_manualNow = 1000.0;
    // With a wallStart of 5000 the offset is 4000: wallNow starts at 5000 and gives 5010 after an
    // advance of 10.
    g_manualWallOffset = wallStart - g_manualNow;
    g_manual = true;
}

void Clock::useReal()
{
    g_manual = false;
}

bool Clock::isManual()
{
    return g_manual.load();
}

void Clock::advanceManual(double seconds)
{
    if (!g_manual.load() || seconds <= 0)
        return;
    std::lock_guard lock(g_mutex);
    g_manualNow += seconds;
}

} // namespace kit
