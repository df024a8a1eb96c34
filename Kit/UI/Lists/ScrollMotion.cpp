#include "Kit/UI/Lists/ScrollMotion.h"

#include "Kit/UI/Views/AnimationCurve.h"

#include <algorithm>
#include <cmath>

namespace kit {

namespace {
double snapToPixels(double x, double scale)
{
    if (scale <= 0)
        return x;
    return std::round(x * scale) / scale;
}
} // namespace

// Free flight: the speed falls by `rate` every millisecond, so after t seconds it is
// v rate^(1000 t) and the distance covered is v (rate^(1000 t) - 1) / (1000 ln rate).
double ScrollMotion::freeDistance(double velocity, double rate, double t)
{
    return velocity * (std::pow(rate, 1000.0 * t) - 1) / (1000.0 * std::log(rate));
}

// When a free flight's speed falls to stopSpeed (for a speed above it and 0 < rate < 1).
double ScrollMotion::freeStopTime(double velocity, double rate)
{
    return std::log(stopSpeed / std::fabs(velocity)) / (1000.0 * std::log(rate));
}

double ScrollMotion::restingDistance(double velocity, double rate)
{
    if (!(rate > 0 && rate < 1) || std::fabs(velocity) <= stopSpeed)
        return 0;
    return freeDistance(velocity, rate, freeStopTime(velocity, rate));
}

double ScrollMotion::springEnd(double a, double v)
{
    // x(t) = (a + (v + w a) t) e^(-w t): step until it is within a tenth of a point and slow.
    const double w = springStiffness;
    double b = v + w * a;
    for (double t = 0; t < 5; t += 0.001) {
        double e = std::exp(-w * t);
        double x = (a + b * t) * e;
        double vel = (b - w * (a + b * t)) * e;
        if (std::fabs(x) < 0.1 && std::fabs(vel) < 5)
            return t;
    }
    return 5;
}

ScrollMotion ScrollMotion::still(double position)
{
    ScrollMotion m;
    m.m_segments[0] = {Phase::Still, 0, 0, position, 0, position, 0};
    m.m_count = 1;
    m.m_final = position;
    return m;
}

ScrollMotion ScrollMotion::settle(double from, double to, double duration)
{
    if (duration <= 0 || from == to)
        return still(to);
    ScrollMotion m;
    m.m_segments[0] = {Phase::Settle, 0, duration, from, 0, to, 0};
    m.m_count = 1;
    m.m_duration = duration;
    m.m_final = to;
    return m;
}

ScrollMotion ScrollMotion::decelerate(double x0, double v0, double minimum, double maximum, double rate, bool bounces,
    double pixelScale)
{
    maximum = std::max(minimum, maximum);
    rate = std::clamp(rate, 0.5, 0.9999);
    ScrollMotion m;
    // Released past an end: straight onto the spring (or, without bouncing, onto the end).
    if (x0 < minimum || x0 > maximum) {
        double end = x0 < minimum ? minimum : maximum;
        if (!bounces)
            return still(end);
        double d = springEnd(x0 - end, v0);
        m.m_segments[0] = {Phase::Spring, 0, d, x0 - end, v0, end, 0};
        m.m_count = 1;
        m.m_duration = d;
        m.m_final = end;
        return m;
    }
    if (std::fabs(v0) <= stopSpeed)
        return still(x0);

    double lnr = std::log(rate);
    double ts = freeStopTime(v0, rate);
    double rest = x0 + freeDistance(v0, rate, ts);
    Segment free {Phase::Free, 0, ts, x0, v0, 0, rate};
    if (rest >= minimum && rest <= maximum) {
        m.m_segments[0] = free;
        m.m_count = 1;
        m.m_duration = ts;
        m.m_final = std::clamp(snapToPixels(rest, pixelScale), minimum, maximum);
        return m;
    }
    // It runs into an end: find when.
    double end = rest < minimum ? minimum : maximum;
    double ratio = 1 + (end - x0) * 1000.0 * lnr / v0;
    double tc = ratio > 0 ? std::log(ratio) / (1000.0 * lnr) : 0;
    tc = std::clamp(tc, 0.0, ts);
    free.end = tc;
    m.m_segments[0] = free;
    if (!bounces) {
        m.m_count = 1;
        m.m_duration = tc;
        m.m_final = end;
        return m;
    }
    double vc = v0 * std::pow(rate, 1000.0 * tc);
    double d = springEnd(0, vc);
    m.m_segments[1] = {Phase::Spring, tc, tc + d, 0, vc, end, 0};
    m.m_count = 2;
    m.m_duration = tc + d;
    m.m_final = end;
    return m;
}

double ScrollMotion::evaluate(const Segment& s, double t) const
{
    double local = t - s.start;
    switch (s.phase) {
    case Phase::Still:
        return s.target;
    case Phase::Free:
        return s.x0 + freeDistance(s.v0, s.rate, local);
    case Phase::Spring: {
        const double w = springStiffness;
        double b = s.v0 + w * s.x0;
        return s.target + (s.x0 + b * local) * std::exp(-w * local);
    }
    case Phase::Settle: {
        double f = animationProgress(AnimationCurve::EaseOut, local / (s.end - s.start));
        return s.x0 + (s.target - s.x0) * f;
    }
    }
    return s.target;
}

double ScrollMotion::positionAt(double t) const
{
    if (t >= m_duration || m_count == 0)
        return m_final;
    for (int i = m_count - 1; i >= 0; --i)
        if (t >= m_segments[i].start)
            return evaluate(m_segments[i], t);
    return evaluate(m_segments[0], t);
}

} // namespace kit
