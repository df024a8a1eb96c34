#include "Kit/UI/Hosts/HostInput.h"

#include "Kit/UI/Text/Keyboard.h"
#include "Kit/UI/Text/TextInput.h"
#include "Kit/UI/Views/Responder.h"
#include "Kit/UI/Views/StatusBar.h"
#include "Kit/UI/Views/TouchDispatcher.h"

#include <utility>

namespace kit {

namespace {

TextInput* focusedTextInput()
{
    Responder* first = Responder::firstResponder();
    return first ? first->textInput() : nullptr;
}

// The software keyboard covers the bottom of the screen as it does on the phone: presses on it
// do not reach the views beneath. Typing comes from the computer's keyboard.
bool onKeyboardPanel(Point p)
{
    auto& keyboard = Keyboard::shared();
    return keyboard.isVisible() && keyboard.shownFrame().contains(p);
}

} // namespace

HostInput::~HostInput()
{
    if (m_wheelTimer)
        RunLoop::main().cancelTimer(m_wheelTimer);
}

bool HostInput::wantsText() { return focusedTextInput() != nullptr; }

void HostInput::pointerDown(Point p)
{
    if (m_pointerDown || m_pointerSwallowed)
        return;
    liftWheelFinger();
    if (onKeyboardPanel(p)) {
        m_pointerSwallowed = true;
        return;
    }
    // The status bar is the system's: a tap on it scrolls the front list to the top.
    if (StatusBar::shared().frame().contains(p)) {
        m_pointerSwallowed = true;
        m_statusBarPress = true;
        return;
    }
    m_pointerDown = true;
    TouchDispatcher::shared().touchDown(pointerFinger, p);
}

void HostInput::pointerMove(Point p)
{
    if (m_pointerDown)
        TouchDispatcher::shared().touchMove(pointerFinger, p);
}

void HostInput::pointerUp(Point p)
{
    m_pointerSwallowed = false;
    if (std::exchange(m_statusBarPress, false)) {
        if (StatusBar::shared().frame().contains(p))
            StatusBar::shared().tap();
        return;
    }
    if (!m_pointerDown)
        return;
    m_pointerDown = false;
    TouchDispatcher::shared().touchUp(pointerFinger, p);
}

void HostInput::cancelTouches()
{
    m_pointerSwallowed = false;
    m_statusBarPress = false;
    if (m_wheelTimer) {
        RunLoop::main().cancelTimer(m_wheelTimer);
        m_wheelTimer = 0;
    }
    if (m_pointerDown) {
        m_pointerDown = false;
        TouchDispatcher::shared().touchCancel(pointerFinger);
    }
    if (m_wheelDown) {
        m_wheelDown = false;
        TouchDispatcher::shared().touchCancel(wheelFinger);
    }
}

void HostInput::wheel(Point pointer, double notchesX, double notchesY)
{
    // A drag under way owns the content; the wheel waits for it to end.
    if (m_pointerDown || (notchesX == 0 && notchesY == 0))
        return;
    auto& dispatcher = TouchDispatcher::shared();
    if (!m_wheelDown) {
        if (onKeyboardPanel(pointer))
            return;
        m_wheelDown = true;
        m_wheelPoint = pointer;
        dispatcher.touchDown(wheelFinger, m_wheelPoint);
    }
    // Showing what is above means the finger pulls the content down.
    m_wheelPoint.x -= notchesX * pointsPerWheelNotch;
    m_wheelPoint.y += notchesY * pointsPerWheelNotch;
    dispatcher.touchMove(wheelFinger, m_wheelPoint);
    auto& loop = RunLoop::main();
    if (m_wheelTimer)
        loop.cancelTimer(m_wheelTimer);
    m_wheelTimer = loop.addTimer(wheelLiftSeconds, 0, [this] {
        m_wheelTimer = 0;
        liftWheelFinger();
    });
}

void HostInput::liftWheelFinger()
{
    if (m_wheelTimer) {
        RunLoop::main().cancelTimer(m_wheelTimer);
        m_wheelTimer = 0;
    }
    if (!m_wheelDown)
        return;
    m_wheelDown = false;
    TouchDispatcher::shared().touchUp(wheelFinger, m_wheelPoint);
}

void HostInput::key(Key key)
{
    TextInput* input = focusedTextInput();
    // While the input method composes, it owns these keys and reports through composition.
    if (!input || !input->markedText().empty())
        return;
    switch (key) {
    case Key::Backspace:
        input->deleteBackward();
        break;
    case Key::Return:
        input->insertNewline();
        break;
    case Key::Escape:
        if (Responder* first = Responder::firstResponder())
            first->resignFirstResponder();
        break;
    }
}

void HostInput::text(const std::string& text)
{
    TextInput* input = focusedTextInput();
    if (!input || text.empty())
        return;
    // The committed text takes the place of the pre-edit text the input method showed.
    if (!input->markedText().empty())
        input->setMarkedText("");
    input->insertText(text);
}

void HostInput::composition(const std::string& text)
{
    TextInput* input = focusedTextInput();
    if (input && input->markedText() != text)
        input->setMarkedText(text);
}

void HostInput::paste(const std::string& text)
{
    TextInput* input = focusedTextInput();
    if (input && input->markedText().empty() && !text.empty())
        input->insertText(text);
}

} // namespace kit
