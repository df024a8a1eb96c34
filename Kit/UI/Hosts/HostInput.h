#pragma once

#include "Kit/Core/RunLoop.h"
#include "Kit/Graphics/Geometry.h"

#include <string>

namespace kit {

// What a desktop host turns its pointer, wheel and keyboard into: the left button is one finger
// through the touch dispatcher (hit testing, gesture recognisers, then views), the wheel is a
// second finger dragging where the pointer stands, and keys and the input method go to the first
// responder's text input. Locations are in screen points. Main thread only.
class HostInput {
public:
    // How far one wheel notch drags the content.
    static constexpr double pointsPerWheelNotch = 40;
    // How long after the last wheel movement its finger lifts: longer than a pan waits before
    // it takes a lift for a rest, so the content stops where the wheel left it.
    static constexpr double wheelLiftSeconds = 0.12;

    enum class Key { Backspace, Return, Escape };

    HostInput() = default;
    ~HostInput();
    HostInput(const HostInput&) = delete;
    HostInput& operator=(const HostInput&) = delete;

    void pointerDown(Point p);
    void pointerMove(Point p);
    void pointerUp(Point p);
    // The window lost the focus or went away: fingers that are down are cancelled.
    void cancelTouches();

    // Notches scrolled: positive y away from the user (showing what is above), positive x to the
    // right (showing what is to the right).
    void wheel(Point pointer, double notchesX, double notchesY);

    void key(Key key);
    // Typed or committed text, and the input method's pre-edit text ("" when it ends).
    void text(const std::string& text);
    void composition(const std::string& text);
    void paste(const std::string& text);

    // Whether a text input has the focus (the host then turns its input method on).
    static bool wantsText();

private:
    void liftWheelFinger();

    static constexpr int pointerFinger = 1;
    static constexpr int wheelFinger = 2;
    bool m_pointerDown = false;
    bool m_pointerSwallowed = false; // the press landed on the keyboard panel
    bool m_statusBarPress = false;   // the press landed on the status bar
    bool m_wheelDown = false;
    Point m_wheelPoint;
    TimerId m_wheelTimer = 0;
};

} // namespace kit
