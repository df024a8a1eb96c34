#pragma once

#include "Kit/Graphics/Geometry.h"
#include "Kit/UI/Views/Touch.h"

#include <map>
#include <memory>
#include <vector>

namespace kit {

class GestureRecognizer;

// Turns raw finger input (from the desktop host's mouse, or from the test driver) into touches
// and events: hit testing at touch-down, gesture recognisers first, then the views' touch
// handlers. Locations are in screen points.
class TouchDispatcher {
public:
    struct Input {
        int identifier = 0;
        TouchPhase phase = TouchPhase::Began;
        Point screenPoint;
    };

    static TouchDispatcher& shared();

    // One moment's changes (several fingers may change together).
    void handle(const std::vector<Input>& changes);
    void touchDown(int identifier, Point screenPoint) { handle({{identifier, TouchPhase::Began, screenPoint}}); }
    void touchMove(int identifier, Point screenPoint) { handle({{identifier, TouchPhase::Moved, screenPoint}}); }
    void touchUp(int identifier, Point screenPoint) { handle({{identifier, TouchPhase::Ended, screenPoint}}); }
    void touchCancel(int identifier) { handle({{identifier, TouchPhase::Cancelled, {}}}); }

    bool hasActiveTouches() const { return !m_touches.empty(); }
    // A recogniser took these touches over: their views get touchesCancelled now (when they
    // had heard of the touch) and nothing more.
    void cancelTouchesForViews(const TouchSet& touches);

    void resetForTesting();

private:
    TouchDispatcher() = default;
    Event makeEvent(double now) const;
    void deliverToViews(const TouchSet& changed, const Event& event);

    std::map<int, TouchPtr> m_touches;
    std::vector<std::weak_ptr<GestureRecognizer>> m_recognizers;
    std::vector<Touch*> m_viewHasBegun; // touches whose view got touchesBegan
    Point m_lastTapPoint;
    double m_lastTapTime = -1e9;
    int m_lastTapCount = 0;
};

} // namespace kit
