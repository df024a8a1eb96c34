// The animation half of View: animation blocks, what the screen shows while values move
// (the presentation), and layer animations.

#include "Kit/UI/Views/View.h"

#include "Kit/Core/Clock.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/UI/Views/LayerAnimation.h"
#include "Kit/UI/Views/ViewAnimation.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace kit {

void View::animate(double duration, const std::function<void()>& animations, std::function<void(bool)> completion)
{
    ViewAnimation::run(duration, 0, AnimationCurve::EaseInOut, animations, std::move(completion));
}

void View::animate(double duration, const AnimationOptions& options, const std::function<void()>& animations,
    std::function<void(bool)> completion)
{
    ViewAnimation::run(duration, options.delay, options.curve, animations, std::move(completion));
}

void View::performWithoutAnimation(const std::function<void()>& changes) { ViewAnimation::runWithoutAnimation(changes); }

// Files the move of one value under its key, replacing what was there, so m_animations holds at
// most one entry per key. presentationValueLocked relies on that, as it stops at the first match.
void View::recordAnimatableChange(const std::string& key, const std::vector<double>& from, const std::vector<double>& to)
{
    const ViewAnimation::Context* ctx = ViewAnimation::current();
    if (!ctx) {
        // A change outside an animation block stops any animation of that value.
        std::erase_if(m_animations, [&](const PropertyAnimation& a) { return a.key == key; });
        return;
    }
    if (ctx->capturing) {
        // An interactive transition moves the value itself.
        std::erase_if(m_animations, [&](const PropertyAnimation& a) { return a.key == key; });
        if (auto self = weak_from_this().lock())
            ViewAnimation::noteCapturedChange(self, key, from, to);
        return;
    }
    // The shown value must be read before the old entry is erased. If alpha is on its way from 0
    // to 1 and shows 0.5, a new change to 0 starts at 0.5 instead of jumping to 1 first. With
    // nothing running, `from` comes back unchanged.
    double now = Clock::now();
    // Start from what the screen shows now, so a new animation picks up a running one.
    std::vector<double> shown = presentationValueLocked(key, from, now);
    std::erase_if(m_animations, [&](const PropertyAnimation& a) { return a.key == key; });
    m_animations.push_back({key, shown, to, ctx->start, ctx->duration, ctx->curve});
    // The lock gives null while the view is being constructed or when no shared_ptr owns it; the
    // animation is then recorded, but the view is not registered as moving.
    if (auto self = weak_from_this().lock())
        ViewAnimation::noteAnimating(self);
}

// Interpolates between the entry's two ends, or gives `model` when the key has no entry. Although
// const, it erases an entry whose time is over, so it must not be called from a loop over
// m_animations.
std::vector<double> View::presentationValueLocked(const std::string& key, const std::vector<double>& model, double now) const
{
    for (auto it = m_animations.begin(); it != m_animations.end(); ++it) {
        if (it->key != key)
            continue;
        if (now >= it->start + it->duration) {
            m_animations.erase(it);
            return model;
        }
        // Before the start, during a delay, the old value stays on show. With start 2, duration
        // 0.4 and now 2.1, t is 0.25; if the curve also gives 0.25, a move from 10 to 20 shows
        // 12.5. The duration is above 0 here, because current() returns no context otherwise.
        double t = now <= it->start ? 0 : (now - it->start) / it->duration;
        double f = animationProgress(it->curve, t);
        std::vector<double> out = it->from;
        for (std::size_t k = 0; k < out.size() && k < it->to.size(); ++k)
            out[k] += (it->to[k] - out[k]) * f;
        return out;
    }
    return model;
}

std::vector<double> View::presentationValue(const std::string& key, const std::vector<double>& model, double now) const
{
    return presentationValueLocked(key, model, now);
}

ViewPresentation View::presentation() const { return presentation(Clock::now()); }

namespace {

// The view properties that animation blocks move, by the key recordAnimatableChange files them
// under: how to read each from a presentation as numbers, and how to write the numbers back.
struct AnimatedProperty {
    const char* key;
    // `read` and `write` must agree on the order and number of the values. The transform passes
    // through its components, so translation, scale and rotation are interpolated separately
    // rather than as matrix entries.
    AnimationValue (*read)(const ViewPresentation&);
    void (*write)(ViewPresentation&, const AnimationValue&);
};

const AnimatedProperty kAnimatedProperties[] = {
    {"center", [](const ViewPresentation& p) -> AnimationValue { return {p.center.x, p.center.y}; },
        [](ViewPresentation& p, const AnimationValue& v) { p.center = {v[0], v[1]}; }},
    {"bounds", [](const ViewPresentation& p) { return rectValue(p.bounds); },
        [](ViewPresentation& p, const AnimationValue& v) { p.bounds = valueRect(v); }},
    {"transform", [](const ViewPresentation& p) { return TransformComponents::of(p.transform).toValue(); },
        [](ViewPresentation& p, const AnimationValue& v) { p.transform = TransformComponents::fromValue(v).toTransform(); }},
    {"alpha", [](const ViewPresentation& p) -> AnimationValue { return {p.alpha}; },
        [](ViewPresentation& p, const AnimationValue& v) { p.alpha = v[0]; }},
    {"backgroundColor", [](const ViewPresentation& p) { return colorValue(p.backgroundColor); },
        [](ViewPresentation& p, const AnimationValue& v) { p.backgroundColor = {v[0], v[1], v[2], v[3]}; }},
};

// The key paths layer animations move: the numbers each starts from (a presentation and its
// transform's components) and how a value, when it has at least `size` numbers, is shown. The
// order is the order values are applied in, so a whole transform comes before its parts.
struct LayerKeyPath {
    const char* path;
    // Guards the indexing in `write`: a "position" value with a single number is skipped by
    // presentation().
    std::size_t size;
    AnimationValue (*read)(const ViewPresentation&, const TransformComponents&);
    void (*write)(ViewPresentation&, TransformComponents&, const AnimationValue&);
};

using P = ViewPresentation;
using T = TransformComponents;
using V = AnimationValue;

// Later rows override earlier ones where they share a component: "transform.scale" at 2 with
// "transform.scale.x" at 3 shows sx 3 and sy 2. Reading "transform.scale" gives sx alone, though
// writing it sets both.
const LayerKeyPath kLayerKeyPaths[] = {
    {"transform", 6, [](const P&, const T& c) { return c.toValue(); }, [](P&, T& c, const V& v) { c = T::fromValue(v); }},
    {"transform.translation", 2, [](const P&, const T& c) -> V { return {c.tx, c.ty}; },
        [](P&, T& c, const V& v) { c.tx = v[0], c.ty = v[1]; }},
    {"transform.translation.x", 1, [](const P&, const T& c) -> V { return {c.tx}; }, [](P&, T& c, const V& v) { c.tx = v[0]; }},
    {"transform.translation.y", 1, [](const P&, const T& c) -> V { return {c.ty}; }, [](P&, T& c, const V& v) { c.ty = v[0]; }},
    {"transform.scale", 1, [](const P&, const T& c) -> V { return {c.sx}; }, [](P&, T& c, const V& v) { c.sx = c.sy = v[0]; }},
    {"transform.scale.x", 1, [](const P&, const T& c) -> V { return {c.sx}; }, [](P&, T& c, const V& v) { c.sx = v[0]; }},
    {"transform.scale.y", 1, [](const P&, const T& c) -> V { return {c.sy}; }, [](P&, T& c, const V& v) { c.sy = v[0]; }},
    {"transform.rotation", 1, [](const P&, const T& c) -> V { return {c.rotation}; }, [](P&, T& c, const V& v) { c.rotation = v[0]; }},
    {"transform.rotation.z", 1, [](const P&, const T& c) -> V { return {c.rotation}; }, [](P&, T& c, const V& v) { c.rotation = v[0]; }},
    {"opacity", 1, [](const P& p, const T&) -> V { return {p.alpha}; }, [](P& p, T&, const V& v) { p.alpha = std::clamp(v[0], 0.0, 1.0); }},
    {"position", 2, [](const P& p, const T&) -> V { return {p.center.x, p.center.y}; }, [](P& p, T&, const V& v) { p.center = {v[0], v[1]}; }},
    {"bounds", 4, [](const P& p, const T&) { return rectValue(p.bounds); }, [](P& p, T&, const V& v) { p.bounds = valueRect(v); }},
    {"backgroundColor", 4, [](const P& p, const T&) { return colorValue(p.backgroundColor); },
        [](P& p, T&, const V& v) { p.backgroundColor = {v[0], v[1], v[2], v[3]}; }},
};

} // namespace

// Builds the picture in two stages: the model values overlaid with the running block animations,
// then the layer animations on top of that result. The model members are not written.
ViewPresentation View::presentation(double now) const
{
    ViewPresentation p {m_center, m_bounds, m_transform, m_alpha, m_backgroundColor};
    for (const AnimatedProperty& property : kAnimatedProperties) {
        // Values that are not animated skip the round trip through numbers, so an idle transform
        // is not taken apart and rebuilt. The search is over before presentationValueLocked can
        // erase the entry.
        bool animated = std::any_of(m_animations.begin(), m_animations.end(), [&](const PropertyAnimation& a) { return a.key == property.key; });
        if (animated)
            property.write(p, presentationValueLocked(property.key, property.read(p), now));
    }
    if (m_layerAnimations.empty())
        return p;

    TransformComponents comps = TransformComponents::of(p.transform);
    // Gives an animation the value beneath it, as left by the first stage. `p` and `comps` are
    // written only after all animations are evaluated or not at all, so no layer animation's
    // output shows up here. A path outside the table starts from 0.
    auto base = [&](const std::string& keyPath) -> AnimationValue {
        for (const LayerKeyPath& entry : kLayerKeyPaths)
            if (keyPath == entry.path)
                return entry.read(p, comps);
        return {0};
    };
    std::map<std::string, AnimationValue> values;
    // Entries are evaluated in the sorted order of their keys, each with the time since it was
    // added, and share one map of results.
    for (auto& [key, entry] : m_layerAnimations)
        entry.animation->evaluate(now - entry.begin, base, values);
    bool transformAnimated = false;
    for (auto& [k, v] : values)
        if (k.starts_with("transform"))
            transformAnimated = true;
    ViewPresentation shown = p;
    for (const LayerKeyPath& entry : kLayerKeyPaths) {
        auto it = values.find(entry.path);
        if (it != values.end() && it->second.size() >= entry.size)
            entry.write(shown, comps, it->second);
    }
    // Rebuilt once, after all the parts are in `comps`; without a transform animation the matrix
    // stays exactly as it was.
    if (transformAnimated)
        shown.transform = comps.toTransform();
    return shown;
}

// Only end times are compared, so an animation still waiting out its delay counts as running. A
// layer animation kept after its end stays in the map but no longer counts, while one of infinite
// duration counts until it is removed.
bool View::hasRunningAnimations() const
{
    double now = Clock::now();
    for (auto& a : m_animations)
        if (now < a.start + a.duration)
            return true;
    for (auto& [key, entry] : m_layerAnimations) {
        double end = entry.begin + entry.animation->activeDuration();
        if (now < end)
            return true;
    }
    return false;
}

void View::addAnimation(const std::shared_ptr<LayerAnimation>& animation, const std::string& key)
{
    if (!animation)
        return;
    // An empty key gets a name from the number of entries: with two present, "animation2".
    std::string k = key.empty() ? "animation" + std::to_string(m_layerAnimations.size()) : key;
    // Replacing goes through removeAnimation, so the old timer is cancelled and a running
    // animation hears onStop(false) before the new one is stored.
    removeAnimation(k);
    // The view keeps its own copy: changing the caller's object afterwards changes nothing.
    auto copy = std::make_shared<LayerAnimation>(*animation);
    LayerAnimationEntry entry {copy, Clock::now(), 0};
    double end = copy->activeDuration();
    // An endless animation gets no timer, and its entry keeps timer 0; removeAnimation tells it
    // from a finished one by its duration.
    if (std::isfinite(end)) {
        // The timer holds the view weakly, so a pending animation does not keep it alive.
        std::weak_ptr<View> weak = weak_from_this();
        // The timer's id is only known after it is added; the entry looks itself up by it.
        auto timerId = std::make_shared<std::uint64_t>(0);
        *timerId = RunLoop::main().addTimer(end, 0, [weak, k, timerId] {
            if (auto self = weak.lock())
                self->layerAnimationEnded(k, *timerId);
        });
        entry.timer = *timerId;
    }
    // Stored before onStart runs, so the callback can already find or remove the animation by its
    // key.
    m_layerAnimations[k] = entry;
    if (copy->onStart)
        copy->onStart();
    if (auto self = weak_from_this().lock())
        ViewAnimation::noteAnimating(self);
    viewChanged();
}

void View::layerAnimationEnded(const std::string& key, std::uint64_t timer)
{
    auto it = m_layerAnimations.find(key);
    // The id check keeps a late timer from ending a newer animation that has taken the same key.
    if (it == m_layerAnimations.end() || it->second.timer != timer)
        return;
    // This reference keeps the animation alive for onStop after its entry is erased.
    auto animation = it->second.animation;
    if (animation->removedOnCompletion)
        m_layerAnimations.erase(it);
    else
        it->second.timer = 0;
    viewChanged();
    // Called last, when the map is already up to date, because the callback may add or remove
    // animations itself.
    if (animation->onStop)
        animation->onStop(true);
}

void View::removeAnimation(const std::string& key)
{
    auto it = m_layerAnimations.find(key);
    if (it == m_layerAnimations.end())
        return;
    // Copied because the erase destroys the entry, while its timer and callback are still needed.
    auto entry = it->second;
    m_layerAnimations.erase(it);
    // A finite animation is running while its timer is pending. onStop gets false for one cut
    // short here and true for one that reached its end.
    bool running = entry.timer != 0 || !std::isfinite(entry.animation->activeDuration());
    if (entry.timer)
        RunLoop::main().cancelTimer(entry.timer);
    viewChanged();
    if (running && entry.animation->onStop)
        entry.animation->onStop(false);
}

void View::removeAllAnimations()
{
    // animationKeys returns a copy, so removing entries does not disturb the loop, and a key that
    // an onStop callback has already removed is simply not found.
    for (auto& key : animationKeys())
        removeAnimation(key);
    // Block animations stop without a callback and their values show the model at once. The
    // completion of their block still runs, since its timer is not tied to these entries.
    m_animations.clear();
}

// Gives the view's own copy, not the object passed to addAnimation, or null for an unknown key.
std::shared_ptr<LayerAnimation> View::animationForKey(const std::string& key) const
{
    auto it = m_layerAnimations.find(key);
    return it == m_layerAnimations.end() ? nullptr : it->second.animation;
}

std::vector<std::string> View::animationKeys() const
{
    std::vector<std::string> keys;
    for (auto& [k, e] : m_layerAnimations)
        keys.push_back(k);
    return keys;
}

} // namespace kit
