/*
 * Turns a touch sequence into control state and events for the targets. touchesBegan starts
 * tracking, and the other touch methods do nothing unless it did. Each of them updates the flags
 * and the highlight before it sends events, so a target that reads the control sees the new state.
 * The state setters report real changes through stateDidChange.
 */
#include "Kit/UI/Controls/Control.h"

namespace kit {

namespace {
// How far a finger may stray from a control and still count as inside it.
constexpr double kTrackingSlop = 70;
}

void Control::addTarget(const void* owner, ControlEvents events, Action action)
{
    // An empty function is dropped here, as calling it later would throw. The shared pointer lets
    // sendActions copy the list without copying closures.
    if (action)
        m_targets.push_back({owner, events, std::make_shared<Action>(std::move(action))});
}

void Control::removeTarget(const void* owner, ControlEvents events)
{
    for (auto& t : m_targets)
        if (t.owner == owner)
            t.events &= ~events;
    std::erase_if(m_targets, [](const Target& t) { return t.events == 0; });
}

bool Control::hasTargets(ControlEvents events) const
{
    for (auto& t : m_targets)
        if (t.events & events)
            return true;
    return false;
}

void Control::sendActions(ControlEvents events)
{
    // A target may remove targets or release this control: work on a copy, keep self alive.
    auto keep = weak_from_this().lock();
    // A target removed during the send is still called this once, and one added waits for the
    // next. Several matching bits still mean one call.
    auto targets = m_targets;
    for (auto& t : targets)
        if (t.events & events)
            (*t.action)(*this);
}

void Control::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    // Cleared before stateDidChange, so that one call covers both changes.
    if (!enabled)
        m_highlighted = false;
    stateDidChange();
    setNeedsDisplay();
}

void Control::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    stateDidChange();
    setNeedsDisplay();
}

void Control::setHighlighted(bool highlighted)
{
    // touchesMoved calls this for each move; the check keeps repeats from causing a refresh.
    if (m_highlighted == highlighted)
        return;
    m_highlighted = highlighted;
    stateDidChange();
    setNeedsDisplay();
}

unsigned Control::state() const
{
    unsigned s = ControlStateNormal;
    if (m_highlighted)
        s |= ControlStateHighlighted;
    if (!m_enabled)
        s |= ControlStateDisabled;
    if (m_selected)
        s |= ControlStateSelected;
    return s;
}

// Negative insets grow the bounds: a width of 100 accepts x from -70 to 170.
bool Control::isPointNear(Point p) const { return bounds().insetBy(-kTrackingSlop, -kTrackingSlop).contains(p); }

void Control::touchesBegan(const TouchSet& touches, const Event&)
{
    if (!m_enabled || touches.empty())
        return;
    auto keep = weak_from_this().lock();
    m_tracking = true;
    m_touchInside = true;
    setHighlighted(true);
    trackingBegan(*touches.front());
    sendActions(touches.front()->tapCount > 1 ? (TouchDown | TouchDownRepeat) : TouchDown);
}

void Control::touchesMoved(const TouchSet& touches, const Event&)
{
    if (!m_tracking || touches.empty())
        return;
    // Two sends can follow, and the first may release this control.
    auto keep = weak_from_this().lock();
    bool inside = isPointNear(touches.front()->locationInView(this));
    bool was = m_touchInside;
    m_touchInside = inside;
    setHighlighted(inside);
    // The crossing event goes out before the plain drag event for the same move.
    if (inside != was)
        sendActions(inside ? TouchDragEnter : TouchDragExit);
    sendActions(inside ? TouchDragInside : TouchDragOutside);
}

void Control::touchesEnded(const TouchSet& touches, const Event&)
{
    if (!m_tracking || touches.empty())
        return;
    auto keep = weak_from_this().lock();
    bool inside = isPointNear(touches.front()->locationInView(this));
    // Tracking ends before the hook and the targets run, so they find isTracking false.
    m_tracking = false;
    m_touchInside = inside;
    setHighlighted(false);
    trackingEnded(*touches.front(), inside);
    sendActions(inside ? TouchUpInside : TouchUpOutside);
}

void Control::touchesCancelled(const TouchSet&, const Event&)
{
    if (!m_tracking)
        return;
    auto keep = weak_from_this().lock();
    m_tracking = false;
    m_touchInside = false;
    // trackingEnded is for touches that lift and is not called here.
    setHighlighted(false);
    sendActions(TouchCancel);
}

} // namespace kit
