/*
 * Works out what an animation shows at a given time and splits transforms into numbers that can be
 * interpolated one by one. Evaluation first maps the time to a fraction of one pass and a repeat
 * number, then eases the fraction and interpolates, storing the result under the key path. A group
 * turns its fraction back into a time and evaluates its members with it, all writing to the same
 * map. Evaluating keeps no state between calls, so times may be asked for in any order.
 */
#include "Kit/UI/Views/LayerAnimation.h"

#include <cmath>

namespace kit {

TransformComponents TransformComponents::of(const AffineTransform& t)
{
    TransformComponents c;
    c.tx = t.tx;
    c.ty = t.ty;
    // The x axis (a, b) gives scale and rotation; turning (c, d) back by that rotation leaves
    // shear and sy. As sx is never negative, a mirror shows as a negative sy: a = -1, d = 1
    // becomes half a turn with sy = -1.
    c.sx = std::hypot(t.a, t.b);
    c.rotation = std::atan2(t.b, t.a);
    double cs = std::cos(c.rotation), sn = std::sin(c.rotation);
    c.shear = cs * t.c + sn * t.d;
    c.sy = -sn * t.c + cs * t.d;
    return c;
}

AffineTransform TransformComponents::toTransform() const
{
    double cs = std::cos(rotation), sn = std::sin(rotation);
    // R(rotation) * [[sx, shear], [0, sy]]
    AffineTransform t;
    t.a = cs * sx;
    t.b = sn * sx;
    t.c = cs * shear - sn * sy;
    t.d = sn * shear + cs * sy;
    t.tx = tx;
    t.ty = ty;
    // Rounding leaves traces such as cos(π/2) ≈ 6e-17; these become exact zeros. The translation
    // is left as it is.
    auto snap = [](double& v) {
        if (std::fabs(v) < 1e-12)
            v = 0;
    };
    snap(t.a);
    snap(t.b);
    snap(t.c);
    snap(t.d);
    return t;
}

TransformComponents TransformComponents::fromValue(const AnimationValue& v)
{
    TransformComponents c;
    // The order must match toValue; a shorter value gives the identity.
    if (v.size() >= 6) {
        c.tx = v[0];
        c.ty = v[1];
        c.sx = v[2];
        c.sy = v[3];
        c.rotation = v[4];
        c.shear = v[5];
    }
    return c;
}

std::shared_ptr<LayerAnimation> LayerAnimation::basic(std::string keyPath)
{
    auto a = std::make_shared<LayerAnimation>();
    a->kind = Kind::Basic;
    a->keyPath = std::move(keyPath);
    return a;
}

std::shared_ptr<LayerAnimation> LayerAnimation::keyframe(std::string keyPath)
{
    auto a = std::make_shared<LayerAnimation>();
    a->kind = Kind::Keyframe;
    a->keyPath = std::move(keyPath);
    return a;
}

std::shared_ptr<LayerAnimation> LayerAnimation::group(std::vector<std::shared_ptr<LayerAnimation>> members)
{
    auto a = std::make_shared<LayerAnimation>();
    a->kind = Kind::Group;
    a->animations = std::move(members);
    return a;
}

double LayerAnimation::activeDuration() const
{
    // Beginning at 1 with duration 0.5, autoreverses and 3 repeats, this ends at 1 + 1 * 3 = 4.
    double period = effectiveDuration() * (autoreverses ? 2 : 1);
    double repeats = repeatCount > 0 ? repeatCount : 1;
    if (std::isinf(repeats))
        return forever;
    return beginTime + period * repeats;
}

// The fraction (0-1) of one pass at `time`, and which repeat it is in; none when the
// animation shows nothing at that time.
std::optional<double> LayerAnimation::localFraction(double time, double& iteration) const
{
    double d = effectiveDuration();
    double period = d * (autoreverses ? 2 : 1);
    double repeats = repeatCount > 0 ? repeatCount : 1;
    double t = time - beginTime;
    if (t < 0) {
        if (fillMode == FillMode::Backwards || fillMode == FillMode::Both) {
            iteration = 0;
            return 0.0;
        }
        return std::nullopt;
    }
    double total = std::isinf(repeats) ? forever : period * repeats;
    if (t >= total) {
        // Past its end an animation shows its end state only when it fills forwards.
        if (fillMode != FillMode::Forwards && fillMode != FillMode::Both)
            return std::nullopt;
        // The end belongs to the last pass begun, not to a new one: 2 repeats of 1 s hold pass 1
        // at fraction 1, and 2.5 repeats hold pass 2 at 0.5. With autoreverses a whole repeat ends
        // back at 0.
        double passes = std::ceil(repeats) - 1;
        double within = total - passes * period;
        iteration = passes;
        double phase = within;
        if (autoreverses && phase > d)
            phase = 2 * d - phase;
        return std::clamp(phase / d, 0.0, 1.0);
    }
    iteration = std::floor(t / period);
    double phase = t - iteration * period;
    if (autoreverses && phase > d)
        phase = 2 * d - phase;
    return std::clamp(phase / d, 0.0, 1.0);
}

AnimationValue LayerAnimation::valueAt(double fraction, double iteration, const AnimationValue& base) const
{
    // Easing covers the whole pass, not each stretch between key frames.
    double f = animationProgress(timing, fraction);
    if (kind == Kind::Keyframe) {
        if (path && !path->isEmpty()) {
            Point p = path->pointAtFraction(f);
            return {p.x, p.y};
        }
        if (values.empty())
            return base;
        if (values.size() == 1)
            return values.front();
        std::vector<double> times = keyTimes;
        // Times that don't match the values in number are replaced by even ones, 0, 0.5, 1 for
        // three values. The single value returned above keeps the divisor from being zero.
        if (times.size() != values.size()) {
            times.clear();
            for (std::size_t i = 0; i < values.size(); ++i)
                times.push_back(static_cast<double>(i) / (values.size() - 1));
        }
        std::size_t i = 1;
        // Stops at the last segment at the latest. With times 0, 0.5, 1 and f = 0.75, i becomes 2
        // and local 0.5.
        while (i + 1 < times.size() && f > times[i])
            ++i;
        double span = times[i] - times[i - 1];
        // Two frames at the same time have no span, so the later one is taken outright.
        double local = span > 0 ? std::clamp((f - times[i - 1]) / span, 0.0, 1.0) : 1.0;
        AnimationValue out = values[i - 1];
        for (std::size_t k = 0; k < out.size() && k < values[i].size(); ++k)
            out[k] += (values[i][k] - out[k]) * local;
        return out;
    }
    AnimationValue from = fromValue.value_or(base);
    AnimationValue to;
    if (toValue)
        to = *toValue;
    else if (byValue) {
        to = from;
        for (std::size_t k = 0; k < to.size() && k < byValue->size(); ++k)
            to[k] += (*byValue)[k];
    } else
        to = base;
    AnimationValue out = from;
    for (std::size_t k = 0; k < out.size() && k < to.size(); ++k) {
        double delta = to[k] - from[k];
        // Cumulative repeats add the full change of each earlier pass: from 0 to 10, halfway
        // through iteration 2, gives 5 + 20 = 25.
        out[k] = from[k] + delta * f + (cumulative ? delta * iteration : 0);
    }
    return out;
}

void LayerAnimation::evaluate(double time, const std::function<AnimationValue(const std::string&)>& base,
    std::map<std::string, AnimationValue>& out) const
{
    double iteration = 0;
    auto fraction = localFraction(time, iteration);
    if (!fraction)
        return;
    if (kind == Kind::Group) {
        // Members run on the group's own time line, one pass long.
        double groupTime = *fraction * effectiveDuration();
        // Members run in order, so a later one overwrites an earlier one on the same key path.
        for (auto& member : animations) {
            if (!member)
                continue;
            // A copy takes the group's duration, leaving the shared member unchanged.
            LayerAnimation m = *member;
            if (m.duration <= 0)
                m.duration = effectiveDuration();
            m.evaluate(groupTime, base, out);
        }
        return;
    }
    if (keyPath.empty())
        return;
    out[keyPath] = valueAt(*fraction, iteration, base(keyPath));
}

} // namespace kit
