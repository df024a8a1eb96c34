/*
 * Tracks the open animation blocks and what is still moving. A block is on the stack only while
 * its closure runs, so changes made later, even in its completion, do not belong to it.
 */
#include "Kit/UI/ViewAnimation.h"

#include "Kit/Core/Clock.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/UI/View.h"

namespace kit {

namespace {
std::vector<ViewAnimation::Context> g_stack;
int g_suppressed = 0;
std::vector<std::weak_ptr<View>> g_animating;
int g_continuous = 0;
}

const ViewAnimation::Context* ViewAnimation::current()
{
    // Only the innermost block counts: a block of duration 0 inside an animated one yields null,
    // not the outer block.
    if (g_suppressed > 0 || g_stack.empty() || g_stack.back().duration <= 0)
        return nullptr;
    return &g_stack.back();
}

void ViewAnimation::run(double duration, double delay, AnimationCurve curve, const std::function<void()>& animations,
    std::function<void(bool)> completion)
{
    duration = std::max(0.0, duration);
    delay = std::max(0.0, delay);
    g_stack.push_back({Clock::now() + delay, duration, curve});
    if (animations)
        animations();
    g_stack.pop_back();
    if (completion) {
        // The completion always runs later, on the clock, so a caller's code after the block
        // runs first, as it does on the phone, also for a duration of 0.
        RunLoop::main().addTimer(delay + duration, 0, [completion = std::move(completion)] { completion(true); });
    }
}

void ViewAnimation::runWithoutAnimation(const std::function<void()>& changes)
{
    // A counter, not a flag, so leaving a nested call does not switch animation back on for the
    // outer one.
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
    // Views are dropped here as they finish, so one that moves again must be registered again
    // through noteAnimating.
    std::erase_if(g_animating, [](const std::weak_ptr<View>& w) {
        auto v = w.lock();
        return !v || !v->hasRunningAnimations();
    });
    return !g_animating.empty();
}

void ViewAnimation::resetForTesting()
{
    g_stack.clear();
    g_suppressed = 0;
    g_animating.clear();
}

} // namespace kit
