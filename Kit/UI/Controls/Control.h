#pragma once

#include "Kit/UI/Views/View.h"

#include <functional>
#include <memory>
#include <vector>

namespace kit {

// Events a control sends to its targets.
enum ControlEvent : unsigned {
    TouchDown = 1u << 0,
    TouchDownRepeat = 1u << 1,
    TouchDragInside = 1u << 2,
    TouchDragOutside = 1u << 3,
    TouchDragEnter = 1u << 4,
    TouchDragExit = 1u << 5,
    TouchUpInside = 1u << 6,
    TouchUpOutside = 1u << 7,
    TouchCancel = 1u << 8,
    ValueChanged = 1u << 12,
    EditingDidBegin = 1u << 16,
    EditingChanged = 1u << 17,
    EditingDidEnd = 1u << 18,
    EditingDidEndOnExit = 1u << 19,
    AllTouchEvents = 0x0FFFu,
    AllEditingEvents = 0x000F0000u,
    AllEvents = 0xFFFFFFFFu,
};
using ControlEvents = unsigned;

// A control's state: a combination of these flags (normal is none of them).
enum ControlState : unsigned {
    ControlStateNormal = 0,
    ControlStateHighlighted = 1u << 0,
    ControlStateDisabled = 1u << 1,
    ControlStateSelected = 1u << 2,
};

// A view that turns touches into events for its targets: highlighted while a finger is down
// on it, touch-up-inside when the finger lifts on it (or within 70 points of it). A disabled
// control takes touches and does nothing with them.
class Control : public View {
public:
    using Action = std::function<void(Control&)>;

    using View::View;
    const char* className() const override { return "Control"; }

    // Targets are called in the order they were added; `owner` identifies them for removal.
    void addTarget(const void* owner, ControlEvents events, Action action);
    // A target held weakly: nothing happens once it is gone.
    template<typename T>
    void addTarget(const std::shared_ptr<T>& target, void (T::*method)(Control&), ControlEvents events)
    {
        std::weak_ptr<T> weak = target;
        addTarget(target.get(), events, [weak, method](Control& sender) {
            if (auto t = weak.lock())
                ((*t).*method)(sender);
        });
    }
    void removeTarget(const void* owner, ControlEvents events = AllEvents);
    bool hasTargets(ControlEvents events) const;
    void sendActions(ControlEvents events);

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);
    unsigned state() const;
    bool isTracking() const { return m_tracking; }
    bool isTouchInside() const { return m_touchInside; }

    bool claimsTaps() const override { return m_enabled; }

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;

protected:
    // Called whenever enabled, selected or highlighted changes.
    virtual void stateDidChange() {}
    // Subclasses that follow the finger themselves (a segment row) hook in here.
    virtual void trackingBegan(const Touch& touch) {}
    virtual void trackingEnded(const Touch& touch, bool inside) {}
    bool isPointNear(Point p) const;

private:
    struct Target {
        const void* owner;
        ControlEvents events;
        std::shared_ptr<Action> action;
    };
    std::vector<Target> m_targets;
    bool m_enabled = true;
    bool m_selected = false;
    bool m_highlighted = false;
    bool m_tracking = false;
    bool m_touchInside = false;
};

} // namespace kit
