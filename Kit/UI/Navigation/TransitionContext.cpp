/*
 * Carries one change between two controllers from its setup to a single completion call. A
 * finger-driven change first scrubs captured view values by fraction, then settles them to one end
 * with an animation. Once settling or completed, further scrubbing, finishing and cancelling are
 * ignored.
 */
#include "Kit/UI/Navigation/TransitionContext.h"

#include "Kit/UI/Navigation/ViewController.h"
#include "Kit/UI/Views/View.h"

#include <algorithm>

namespace kit {

TransitionContext::TransitionContext(Setup setup)
    : m_setup(std::move(setup))
{
}

std::shared_ptr<ViewController> TransitionContext::viewControllerForKey(TransitionKey key) const
{
    return key == TransitionKey::From ? m_setup.from : m_setup.to;
}

std::shared_ptr<View> TransitionContext::viewForKey(TransitionKey key) const
{
    auto vc = viewControllerForKey(key);
    // Asking the controller for its view loads it if it has none yet.
    return vc ? vc->view() : nullptr;
}

Rect TransitionContext::initialFrameForViewController(const ViewController& vc) const
{
    return &vc == m_setup.from.get() ? m_setup.initialFrameFrom : Rect {};
}

Rect TransitionContext::finalFrameForViewController(const ViewController& vc) const
{
    return &vc == m_setup.to.get() ? m_setup.finalFrameTo : Rect {};
}

void TransitionContext::completeTransition(bool didComplete)
{
    if (m_completed)
        return;
    m_completed = true;
    if (m_setup.onComplete) {
        // The callback is moved to a local before the call, so it still exists if running it
        // releases this context.
        auto done = std::move(m_setup.onComplete);
        done(didComplete);
    }
}

void TransitionContext::updateInteractiveTransition(double percent)
{
    if (m_settling || m_completed)
        return;
    m_percent = std::clamp(percent, 0.0, 1.0);
    View::performWithoutAnimation([&] {
        for (auto& c : m_capture.changes) {
            auto view = c.view.lock();
            if (!view)
                continue;
            // Interpolation starts from the captured values, not the current ones, so repeated
            // updates don't accumulate: from 0 to 320 at 0.25 gives 80.
            std::vector<double> v = c.from;
            for (std::size_t i = 0; i < v.size() && i < c.to.size(); ++i)
                v[i] += (c.to[i] - c.from[i]) * m_percent;
            ViewAnimation::applyCapturedValue(*view, c.key, v);
        }
    });
}

void TransitionContext::finishInteractiveTransition() { settle(true); }

void TransitionContext::cancelInteractiveTransition()
{
    // Checked here as well as in settle, so a late cancel can't mark a finishing transition as
    // cancelled.
    if (m_settling || m_completed)
        return;
    m_cancelled = true;
    settle(false);
}

void TransitionContext::settle(bool finish)
{
    if (m_settling || m_completed)
        return;
    m_settling = true;
    // Only the remaining distance takes time: with 0.4 s captured and 0.25 done, finishing takes
    // 0.3 s and cancelling 0.1 s.
    double duration = m_capture.duration * (finish ? 1 - m_percent : m_percent);
    auto changes = m_capture.changes;
    auto completions = std::move(m_capture.completions);
    View::AnimationOptions options;
    options.curve = AnimationCurve::EaseOut;
    View::animate(duration, options,
        [&] {
            for (auto& c : changes)
                if (auto view = c.view.lock())
                    ViewAnimation::applyCapturedValue(*view, c.key, finish ? c.to : c.from);
        },
        [completions](bool) {
            // The animator's own completions decide how the change ends.
            for (auto& completion : completions)
                completion(true);
        });
}

} // namespace kit
