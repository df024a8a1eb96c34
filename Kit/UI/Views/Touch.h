#pragma once

#include "Kit/Graphics/Geometry.h"

#include <memory>
#include <vector>

namespace kit {

class View;
class Window;
class GestureRecognizer;

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

// One finger on the screen, the same object from the moment it lands until it lifts.
// Locations are kept in screen points; ask for them in any view's coordinates.
class Touch {
public:
    int identifier = 0;
    TouchPhase phase = TouchPhase::Began;
    double timestamp = 0;
    int tapCount = 1;
    Point screenLocation;
    Point previousScreenLocation;
    Point startScreenLocation;
    double startTimestamp = 0;

    std::weak_ptr<View> view;      // the view it landed on (hit testing at touch-down)
    std::weak_ptr<Window> window;
    std::vector<std::weak_ptr<GestureRecognizer>> gestureRecognizers;
    // Set once a gesture recogniser took the touch over: the view got touchesCancelled and
    // hears nothing more of it.
    bool cancelledForView = false;

    // In `inView`'s bounds coordinates; nullptr gives the touch's window coordinates.
    Point locationInView(const View* inView) const;
    Point previousLocationInView(const View* inView) const;
    // How far (in screen points) the finger is from where it landed.
    double distanceFromStart() const;
};

using TouchPtr = std::shared_ptr<Touch>;
using TouchSet = std::vector<TouchPtr>;

// The touches of one moment: the changed ones are handed to the handlers, all of the
// active ones are here.
class Event {
public:
    double timestamp = 0;
    TouchSet allTouches;

    TouchSet touchesForView(const View* view) const;
    TouchSet touchesForGestureRecognizer(const GestureRecognizer* recognizer) const;
};

} // namespace kit
