#pragma once

namespace kit {

// The time every timer, animation and delayed call is measured against. The app runs on the
// real monotonic clock; tests switch to a manual clock and move it with RunLoop::advance.
class Clock {
public:
    // Seconds on a monotonic scale (only differences mean anything).
    static double now();
    // Seconds since 1970, moved along with the manual clock in tests.
    static double wallNow();

    static void useManual(double wallStart = 1700000000.0);
    static void useReal();
    static bool isManual();
    // Moves the manual clock forward; does nothing on the real clock.
    static void advanceManual(double seconds);
};

} // namespace kit
