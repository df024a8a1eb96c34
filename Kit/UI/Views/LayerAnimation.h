#pragma once

#include "Kit/Graphics/Color.h"
#include "Kit/Graphics/Geometry.h"
#include "Kit/Graphics/Path.h"
#include "Kit/UI/Views/AnimationCurve.h"

#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit {

// One animated value: a number, a point, or a transform's components.
using AnimationValue = std::vector<double>;

// A transform as the components animations move independently.
struct TransformComponents {
    double tx = 0, ty = 0;
    double sx = 1, sy = 1;
    double rotation = 0; // radians
    double shear = 0;

    static TransformComponents of(const AffineTransform& t);
    AffineTransform toTransform() const;
    AnimationValue toValue() const { return {tx, ty, sx, sy, rotation, shear}; }
    static TransformComponents fromValue(const AnimationValue& v);
};

// A rectangle or a colour as the numbers an animation moves, and back.
inline AnimationValue rectValue(const Rect& r) { return {r.x(), r.y(), r.width(), r.height()}; }
inline Rect valueRect(const AnimationValue& v) { return v.size() >= 4 ? Rect {v[0], v[1], v[2], v[3]} : Rect {}; }
inline AnimationValue colorValue(const Color& c) { return {c.r, c.g, c.b, c.a}; }

// A layer-style animation of one key path of a view's presentation: "opacity", "position",
// "transform" (components), "transform.translation" (.x, .y), "transform.scale" (.x, .y),
// "transform.rotation" (.z), "bounds". It changes what is shown, never the view's model values.
// Basic animations go from one value to another, key-frame animations through a list of
// values or along a path, groups run several at once.
class LayerAnimation {
public:
    enum class Kind { Basic, Keyframe, Group };
    enum class FillMode { Removed, Forwards, Backwards, Both };

    static std::shared_ptr<LayerAnimation> basic(std::string keyPath);
    static std::shared_ptr<LayerAnimation> keyframe(std::string keyPath);
    static std::shared_ptr<LayerAnimation> group(std::vector<std::shared_ptr<LayerAnimation>> animations);

    // Repeats that never end.
    static constexpr double forever = std::numeric_limits<double>::infinity();

    Kind kind = Kind::Basic;
    std::string keyPath;
    std::optional<AnimationValue> fromValue; // missing: the shown value without this animation
    std::optional<AnimationValue> toValue;   // missing: the same
    std::optional<AnimationValue> byValue;
    std::vector<AnimationValue> values;      // key frames
    std::vector<double> keyTimes;            // fractions 0-1, evenly spread when empty
    std::optional<Path> path;                // key frames along a path ("position")
    std::vector<std::shared_ptr<LayerAnimation>> animations; // a group's members

    double duration = 0;     // 0 means a quarter of a second (a member of a group: the group's)
    double beginTime = 0;    // seconds after being added (within a group: after the group starts)
    double repeatCount = 0;  // 0 plays once; may be fractional or `forever`
    bool autoreverses = false;
    bool cumulative = false; // each repeat starts where the previous ended
    AnimationCurve timing = AnimationCurve::Linear;
    bool removedOnCompletion = true;
    FillMode fillMode = FillMode::Removed;

    std::function<void()> onStart;
    // Called once when the animation ends (true) or is removed before its end (false).
    std::function<void(bool finished)> onStop;

    double effectiveDuration() const { return duration > 0 ? duration : 0.25; }
    // Begin time plus all repeats; infinite for `forever`.
    double activeDuration() const;

    // The values this animation gives at `time` seconds after it was added, into `out` by key
    // path. `base` gives the value a key path would show without it. Nothing is written before
    // the begin time or after the end unless the fill mode holds the value.
    void evaluate(double time, const std::function<AnimationValue(const std::string&)>& base,
        std::map<std::string, AnimationValue>& out) const;

private:
    std::optional<double> localFraction(double time, double& iteration) const;
    AnimationValue valueAt(double fraction, double iteration, const AnimationValue& base) const;
};

} // namespace kit
