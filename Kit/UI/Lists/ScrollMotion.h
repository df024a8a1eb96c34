#pragma once

namespace kit {

// How one axis of a scroll view moves after the finger lifts, or while an offset animates:
// a function of the time since the motion started, fixed when it starts, so where it comes to
// rest does not depend on how often frames are drawn.
//
// - decelerate: the speed falls by `rate` every millisecond (0.998 normal, 0.99 fast) until
//   it is below `stopSpeed`; the resting place is rounded to the screen's pixels. Running
//   into an end with bouncing on, the content overshoots on a critically damped spring and
//   settles back on the end; without bouncing it stops there.
// - released out of range (pulled past an end), the spring brings it back.
// - settle: an ease-out glide to a target (paging, animated offsets).
class ScrollMotion {
public:
    static constexpr double stopSpeed = 10;      // points per second
    static constexpr double springStiffness = 12; // per second; a bounce takes about half a second

    static ScrollMotion decelerate(double position, double velocity, double minimum, double maximum, double rate,
        bool bounces, double pixelScale);
    static ScrollMotion settle(double from, double to, double duration);
    static ScrollMotion still(double position);

    double positionAt(double t) const;
    double duration() const { return m_duration; }
    double finalPosition() const { return m_final; }
    // Where an unhindered deceleration would come to rest (before rounding and ends).
    static double restingDistance(double velocity, double rate);

private:
    enum class Phase { Still, Free, Spring, Settle };
    struct Segment {
        Phase phase = Phase::Still;
        double start = 0, end = 0; // times
        double x0 = 0, v0 = 0;     // free: start; spring: deviation and velocity at start
        double target = 0;         // spring: the end it settles on; settle: the target
        double rate = 0.998;
    };
    static double freeDistance(double velocity, double rate, double t);
    static double freeStopTime(double velocity, double rate);
    static double springEnd(double deviation, double velocity);
    double evaluate(const Segment& s, double t) const;

    Segment m_segments[2];
    int m_count = 0;
    double m_duration = 0;
    double m_final = 0;
};

} // namespace kit
