/*
 * Tracks the open animation blocks and the views they set moving, in file-wide state that all
 * views share. A block runs synchronously with its timing on a stack; View::recordAnimatableChange
 * reads the top through current() and then starts an animation, reports a captured change or, when
 * there is no current block, drops the running animation of that value. hasActiveAnimations
 * answers from the registered views and the count of live tokens. Captures nest by count, so
 * beginCapture and endCapture calls must be paired.
 */
#include "Kit/UI/Views/ViewAnimation.h"

#include <algorithm>
#include <utility>

#include "Kit/Core/Clock.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/UI/Views/LayerAnimation.h"
#include "Kit/UI/Views/View.h"

namespace kit {

namespace {
std::vector<ViewAnimation::Context> g_stack;
int g_suppressed = 0;
// Weak pointers, so being registered does not keep a view alive.
std::vector<std::weak_ptr<View>> g_animating;
int g_continuous = 0;
int g_capturing = 0;
ViewAnimation::Capture g_capture;
}

// Looks only at the top of the stack: a block of 0 seconds nested in one of 0.3 hides the outer
// one, so its changes apply at once. The pointer goes into the vector and holds only until a block
// opens or closes.
const ViewAnimation::Context* ViewAnimation::current()
{
    if (g_suppressed > 0 || g_stack.empty() || g_stack.back().duration <= 0)
        return nullptr;
    return &g_stack.back();
}

void ViewAnimation::run(double duration, double delay, AnimationCurve curve, const std::function<void()>& animations,
    std::function<void(bool)> completion)
{
    duration = std::max(0.0, duration);
    delay = std::max(0.0, delay);
    // At clock 10 with a delay of 0.5 and a duration of 0.3, the changes start moving at 10.5 and
    // the completion timer is set for 0.8.
    g_stack.push_back({Clock::now() + delay, duration, curve, g_capturing > 0});
    if (animations)
        animations();
    g_stack.pop_back();
    if (g_capturing > 0) {
        g_capture.duration = std::max(g_capture.duration, delay + duration);
        if (completion)
            g_capture.completions.push_back(std::move(completion));
        return;
    }
    if (completion) {
        // The completion always runs later, on the clock, so a caller's code after the block
        // runs first, as it does on the phone, also for a duration of 0.
        RunLoop::main().addTimer(delay + duration, 0, [completion = std::move(completion)] { completion(true); });
    }
}

void ViewAnimation::runWithoutAnimation(const std::function<void()>& changes)
{
    ++g_suppressed;
    if (changes)
        changes();
    --g_suppressed;
}

void ViewAnimation::noteAnimating(const std::shared_ptr<View>& view)
{
    std::erase_if(g_animating, [](const std::weak_ptr<View>& w) { return w.expired(); });
    for (auto& w : g_animating)
        if (w.lock() == view)
            return;
    g_animating.push_back(view);
}

ViewAnimation::ContinuousToken::ContinuousToken() { ++g_continuous; }
ViewAnimation::ContinuousToken::~ContinuousToken() { --g_continuous; }

bool ViewAnimation::hasActiveAnimations()
{
    if (g_continuous > 0)
        return true;
    // A view dropped here comes back through noteAnimating when a new animation is recorded on it.
    std::erase_if(g_animating, [](const std::weak_ptr<View>& w) {
        auto v = w.lock();
        return !v || !v->hasRunningAnimations();
    });
    return !g_animating.empty();
}

void ViewAnimation::beginCapture()
{
    if (g_capturing++ == 0)
        g_capture = {};
}

ViewAnimation::Capture ViewAnimation::endCapture()
{
    if (g_capturing == 0)
        return {};
    // Closing an inner capture gives back an empty one; the changes stay for the outermost call.
    if (--g_capturing > 0)
        return {};
    return std::exchange(g_capture, {});
}

void ViewAnimation::noteCapturedChange(const std::shared_ptr<View>& view, const std::string& key, const std::vector<double>& from,
    const std::vector<double>& to)
{
    for (auto& c : g_capture.changes) {
        if (c.key == key && c.view.lock() == view) {
            c.to = to; // a later change in the same transition: keep the first starting value
            return;
        }
    }
    g_capture.changes.push_back({view, key, from, to});
}

// Unknown keys and values with too few numbers are ignored.
void ViewAnimation::applyCapturedValue(View& view, const std::string& key, const std::vector<double>& v)
{
    if (key == "center" && v.size() >= 2)
        view.setCenter({v[0], v[1]});
    else if (key == "bounds" && v.size() >= 4)
        view.setBounds({v[0], v[1], v[2], v[3]});
    else if (key == "transform" && v.size() >= 6)
        view.setTransform(TransformComponents::fromValue(v).toTransform());
    else if (key == "alpha" && !v.empty())
        view.setAlpha(v[0]);
    else if (key == "backgroundColor" && v.size() >= 4)
        view.setBackgroundColor({v[0], v[1], v[2], v[3]});
}

void ViewAnimation::resetForTesting()
{
    g_capturing = 0;
    g_capture = {};
    g_stack.clear();
    g_suppressed = 0;
    g_animating.clear();
}

} // namespace kit
