#pragma once

#include "Kit/Core/RunLoop.h"
#include "Kit/Graphics/Geometry.h"

#include <SDL.h>

namespace kit {
class Application;
}

namespace mirel::desktop {

// Turns the window's mouse, wheel and keyboard into the kit's input: the left button is one
// finger through the touch dispatcher (hit testing, gesture recognisers, then views), the wheel
// is a second finger dragging where the pointer stands, and keys and the input method go to the
// first responder's text input. Locations are in screen points.
class DesktopInput {
public:
    // How far one wheel notch drags the content.
    static constexpr double pointsPerWheelNotch = 40;
    // How long after the last wheel movement the wheel's finger lifts.
    static constexpr double wheelLiftSeconds = 0.12;

    ~DesktopInput();

    void mouseDown(kit::Point p);
    void mouseMove(kit::Point p);
    void mouseUp(kit::Point p);
    // The window lost the focus or went away: whatever fingers are down are cancelled.
    void cancelTouches();

    // Notches scrolled (SDL's sense: positive y away from the user, positive x to the right).
    void wheel(kit::Point pointer, double notchesX, double notchesY);

    void keyDown(const SDL_Keysym& key, kit::Application& app);
    void textInput(const char* text);
    void textEditing(const char* text);
    // Starts or stops SDL's text input (and so the input method) as a text input takes or
    // leaves the focus.
    void syncTextInput();

private:
    void liftWheelFinger();

    static constexpr int mouseFinger = 1;
    static constexpr int wheelFinger = 2;
    bool m_mouseDown = false;
    bool m_mouseSwallowed = false; // the press landed on the keyboard panel
    bool m_statusBarPress = false;  // the press landed on the status bar
    bool m_wheelDown = false;
    kit::Point m_wheelPoint;
    kit::TimerId m_wheelTimer = 0;
};

} // namespace mirel::desktop
