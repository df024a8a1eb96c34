#pragma once

#include <algorithm>
#include <cmath>

namespace kit {

enum class AnimationCurve { EaseInOut, EaseIn, EaseOut, Linear };

// The share of the way covered at time fraction t (0-1) for a curve: the usual cubic Bézier
// timing functions (0.42, 0, 0.58, 1 for ease-in-out).
inline double animationProgress(AnimationCurve curve, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    double x1 = 0, y1 = 0, x2 = 1, y2 = 1;
    switch (curve) {
    case AnimationCurve::Linear: return t;
    case AnimationCurve::EaseIn: x1 = 0.42; y1 = 0; x2 = 1; y2 = 1; break;
    case AnimationCurve::EaseOut: x1 = 0; y1 = 0; x2 = 0.58; y2 = 1; break;
    case AnimationCurve::EaseInOut: x1 = 0.42; y1 = 0; x2 = 0.58; y2 = 1; break;
    }
    auto bezier = [](double a, double b, double s) {
        double u = 1 - s;
        return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s;
    };
    // Solve x(s) = t by bisection (x is monotonic for these control points), then take y(s).
    double lo = 0, hi = 1, s = t;
    for (int i = 0; i < 40; ++i) {
        s = (lo + hi) / 2;
        if (bezier(x1, x2, s) < t)
            lo = s;
        else
            hi = s;
    }
    return bezier(y1, y2, s);
}

} // namespace kit
