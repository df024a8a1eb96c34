#pragma once

#include "Kit/Graphics/Geometry.h"

#include <string>

namespace kit {
class View;
}

namespace kit::driver {

// The headless driver: fingers and typing through the same path the desktop host uses, so
// hit testing, gesture recognisers, controls and the keyboard all take part. Points are in
// screen points. With the manual clock the gestures take their time on it (a long press holds
// the finger for its duration); the main loop runs what became due after each step.

// Taps the centre of a view (through its transforms); false when another view is on top
// there or the view is not on screen.
bool tap(const View& view);
void tapAt(Point screenPoint);
void longPress(const View& view, double seconds = 1.0);
void longPressAt(Point screenPoint, double seconds = 1.0);
// A finger put down at `from`, moved in `steps` even steps to `to` over `seconds`, and lifted.
void drag(Point from, Point to, double seconds = 0.3, int steps = 10);
enum class SwipeDirection { Left, Right, Up, Down };
// A quick drag of 100 points across the centre of a view.
void swipe(const View& view, SwipeDirection direction);
// Two fingers about the view's centre moving apart (scale above 1) or together.
void pinch(const View& view, double scale, double seconds = 0.3);
// Types into the first responder, as the keyboard would; false when no text input has the focus.
bool type(const std::string& text);
// Presses the return key of the keyboard.
bool pressReturn();
// Deletes one character before the caret.
bool deleteBackward();
// The centre of a view in screen points.
Point screenCenter(const View& view);

// Puts the interface back to its starting state between tests: no application delegate, no
// windows, no first responder, the keyboard down, no touches, the default device profile.
void resetInterfaceForTesting();

} // namespace kit::driver
