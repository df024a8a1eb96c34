/*
 * Plays touches and keystrokes into the interface and lets the main loop run between them. Each
 * gesture lays out the windows, takes fresh finger numbers, sends its down, move and up events to
 * the shared touch dispatcher, and ends with a pass of the loop so that queued work is done before
 * the caller looks at the result. Text goes to the first responder's input instead.
 */
#include "Kit/Testing/Driver.h"

#include "Kit/Core/Clock.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/UI/Hosts/Application.h"
#include "Kit/UI/Text/Keyboard.h"
#include "Kit/UI/Text/TextInput.h"
#include "Kit/UI/Views/Responder.h"
#include "Kit/UI/Views/Screen.h"
#include "Kit/UI/Views/TouchDispatcher.h"
#include "Kit/UI/Views/View.h"
#include "Kit/UI/Views/ViewAnimation.h"
#include "Kit/UI/Views/Window.h"

#include <cmath>

namespace kit::driver {

namespace {

// Counts up across gestures, so a new touch does not share a number with an earlier one.
int g_nextFinger = 1;

void pass(double seconds)
{
    // Only a manual clock is moved on by `seconds`. On the real clock nothing waits: the duration
    // is ignored and just the pending work runs.
    if (Clock::isManual())
        RunLoop::main().advance(seconds);
    else
        RunLoop::main().runPending();
}

} // namespace

Point screenCenter(const View& view)
{
    Rect b = view.bounds();
    // The middle of the bounds is mapped through the transforms, so a rotated or scaled view is
    // still met at its own centre.
    return view.transformToScreen().apply(Point {b.midX(), b.midY()});
}

bool tap(const View& view)
{
    Window::layoutAllWindows();
    Point p = screenCenter(view);
    auto [window, hit] = Window::hitTestScreen(p);
    // Worked out before the touch is sent, because the tap itself may remove the view or cover it.
    // The tap goes ahead even when the answer is false.
    bool reaches = hit && hit->isDescendantOf(&view);
    tapAt(p);
    return reaches;
}

// A tap is a press lifted after a twentieth of a second.
void tapAt(Point p) { longPressAt(p, 0.05); }

void longPress(const View& view, double seconds)
{
    Window::layoutAllWindows();
    longPressAt(screenCenter(view), seconds);
}

void longPressAt(Point p, double seconds)
{
    Window::layoutAllWindows();
    int finger = g_nextFinger++;
    TouchDispatcher::shared().touchDown(finger, p);
    pass(seconds);
    TouchDispatcher::shared().touchUp(finger, p);
    pass(0);
}

void drag(Point from, Point to, double seconds, int steps)
{
    Window::layoutAllWindows();
    // At least one step keeps the divisions below valid and makes the last move land on `to`.
    steps = std::max(1, steps);
    int finger = g_nextFinger++;
    TouchDispatcher::shared().touchDown(finger, from);
    for (int i = 1; i <= steps; ++i) {
        pass(seconds / steps);
        // With 4 steps from x 0 to x 100 the finger moves to 25, 50, 75 and 100.
        double t = static_cast<double>(i) / steps;
        TouchDispatcher::shared().touchMove(finger, {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
    }
    TouchDispatcher::shared().touchUp(finger, to);
    pass(0);
}

void swipe(const View& view, SwipeDirection direction)
{
    Point c = screenCenter(view);
    Point d {};
    switch (direction) {
    case SwipeDirection::Left: d = {-100, 0}; break;
    case SwipeDirection::Right: d = {100, 0}; break;
    case SwipeDirection::Up: d = {0, -100}; break;
    case SwipeDirection::Down: d = {0, 100}; break;
    }
    // Half the distance lies on each side of the centre: a left swipe about x 160 runs from 210 to
    // 110, in five moves of 20 points.
    drag({c.x - d.x / 2, c.y - d.y / 2}, {c.x + d.x / 2, c.y + d.y / 2}, 0.1, 5);
}

void pinch(const View& view, double scale, double seconds)
{
    Window::layoutAllWindows();
    Point c = screenCenter(view);
    // Each finger's distance from the centre. With scale 2 it grows from 40 to 80, so the gap goes
    // from 80 to 160, and its ratio is the scale.
    double start = 40, end = 40 * scale;
    int a = g_nextFinger++, b = g_nextFinger++;
    auto& d = TouchDispatcher::shared();
    // Both fingers go in one call, so the dispatcher gets them as one set of touches rather than
    // one after the other.
    d.handle({{a, TouchPhase::Began, {c.x - start, c.y}}, {b, TouchPhase::Began, {c.x + start, c.y}}});
    const int steps = 10;
    for (int i = 1; i <= steps; ++i) {
        pass(seconds / steps);
        double r = start + (end - start) * i / steps;
        d.handle({{a, TouchPhase::Moved, {c.x - r, c.y}}, {b, TouchPhase::Moved, {c.x + r, c.y}}});
    }
    d.handle({{a, TouchPhase::Ended, {c.x - end, c.y}}, {b, TouchPhase::Ended, {c.x + end, c.y}}});
    pass(0);
}

namespace {

// Hands a key to the first responder's text input, as the keyboard does; false when nothing
// takes text.
template<typename Key>
bool sendKey(Key key)
{
    Responder* first = Responder::firstResponder();
    TextInput* input = first ? first->textInput() : nullptr;
    if (!input)
        return false;
    key(*input);
    pass(0);
    return true;
}

} // namespace

bool type(const std::string& text)
{
    return sendKey([&](TextInput& input) { input.insertText(text); });
}

bool pressReturn()
{
    return sendKey([](TextInput& input) { input.insertNewline(); });
}

bool deleteBackward()
{
    return sendKey([](TextInput& input) { input.deleteBackward(); });
}

void resetInterfaceForTesting()
{
    Application::shared().resetForTesting();
    Window::resetForTesting();
    Responder::clearFirstResponderForTesting();
    Keyboard::shared().resetForTesting();
    TouchDispatcher::shared().resetForTesting();
    ViewAnimation::resetForTesting();
    if (Screen::main().profile() != Screen::defaultProfile())
        Screen::main().setProfile(Screen::defaultProfile());
}

} // namespace kit::driver
