#include "Desktop/DesktopInput.h"

#include "Kit/UI/Application.h"
#include "Kit/UI/Keyboard.h"
#include "Kit/UI/Responder.h"
#include "Kit/UI/StatusBar.h"
#include "Kit/UI/TextInput.h"
#include "Kit/UI/TouchDispatcher.h"

#include <utility>

namespace mirel::desktop {

namespace {

kit::TextInput* focusedTextInput()
{
    kit::Responder* first = kit::Responder::firstResponder();
    return first ? first->textInput() : nullptr;
}

// The software keyboard covers the bottom of the screen as it would on the phone: presses on it
// do not reach the views beneath. Typing comes from the computer's keyboard.
bool onKeyboardPanel(kit::Point p)
{
    auto& keyboard = kit::Keyboard::shared();
    return keyboard.isVisible() && keyboard.shownFrame().contains(p);
}

} // namespace

DesktopInput::~DesktopInput()
{
    if (m_wheelTimer)
        kit::RunLoop::main().cancelTimer(m_wheelTimer);
}

void DesktopInput::mouseDown(kit::Point p)
{
    if (m_mouseDown || m_mouseSwallowed)
        return;
    liftWheelFinger();
    if (onKeyboardPanel(p)) {
        m_mouseSwallowed = true;
        return;
    }
    // The status bar is the system's: a tap on it scrolls the front list to the top.
    if (kit::StatusBar::shared().frame().contains(p)) {
        m_mouseSwallowed = true;
        m_statusBarPress = true;
        return;
    }
    m_mouseDown = true;
    kit::TouchDispatcher::shared().touchDown(mouseFinger, p);
}

void DesktopInput::mouseMove(kit::Point p)
{
    if (m_mouseDown)
        kit::TouchDispatcher::shared().touchMove(mouseFinger, p);
}

void DesktopInput::mouseUp(kit::Point p)
{
    m_mouseSwallowed = false;
    if (std::exchange(m_statusBarPress, false)) {
        if (kit::StatusBar::shared().frame().contains(p))
            kit::StatusBar::shared().tap();
        return;
    }
    if (!m_mouseDown)
        return;
    m_mouseDown = false;
    kit::TouchDispatcher::shared().touchUp(mouseFinger, p);
}

void DesktopInput::cancelTouches()
{
    m_mouseSwallowed = false;
    m_statusBarPress = false;
    if (m_mouseDown) {
        m_mouseDown = false;
        kit::TouchDispatcher::shared().touchCancel(mouseFinger);
    }
    if (m_wheelDown) {
        m_wheelDown = false;
        kit::TouchDispatcher::shared().touchCancel(wheelFinger);
    }
    if (m_wheelTimer) {
        kit::RunLoop::main().cancelTimer(m_wheelTimer);
        m_wheelTimer = 0;
    }
}

void DesktopInput::wheel(kit::Point pointer, double notchesX, double notchesY)
{
    // A drag under way owns the content; the wheel waits for it to end.
    if (m_mouseDown || (notchesX == 0 && notchesY == 0))
        return;
    auto& dispatcher = kit::TouchDispatcher::shared();
    if (!m_wheelDown) {
        if (onKeyboardPanel(pointer))
            return;
        m_wheelDown = true;
        m_wheelPoint = pointer;
        dispatcher.touchDown(wheelFinger, m_wheelPoint);
    }
    // Scrolling away from the user shows what is above: the finger moves down the screen.
    m_wheelPoint.x -= notchesX * pointsPerWheelNotch;
    m_wheelPoint.y += notchesY * pointsPerWheelNotch;
    dispatcher.touchMove(wheelFinger, m_wheelPoint);
    // The finger lifts once the wheel rests, and after a pause, so the content stops where the
    // wheel left it instead of flying on.
    auto& loop = kit::RunLoop::main();
    if (m_wheelTimer)
        loop.cancelTimer(m_wheelTimer);
    m_wheelTimer = loop.addTimer(wheelLiftSeconds, 0, [this] {
        m_wheelTimer = 0;
        liftWheelFinger();
    });
}

void DesktopInput::liftWheelFinger()
{
    if (m_wheelTimer) {
        kit::RunLoop::main().cancelTimer(m_wheelTimer);
        m_wheelTimer = 0;
    }
    if (!m_wheelDown)
        return;
    m_wheelDown = false;
    kit::TouchDispatcher::shared().touchUp(wheelFinger, m_wheelPoint);
}

void DesktopInput::keyDown(const SDL_Keysym& key, kit::Application& app)
{
    bool command = (key.mod & (KMOD_CTRL | KMOD_GUI)) != 0;
    if (command && key.sym == SDLK_q) {
        app.terminate();
        return;
    }
    kit::TextInput* input = focusedTextInput();
    if (!input)
        return;
    // While the input method composes, it owns these keys and reports through text editing.
    bool composing = !input->markedText().empty();
    switch (key.sym) {
    case SDLK_BACKSPACE:
        if (!composing)
            input->deleteBackward();
        break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        if (!composing)
            input->insertNewline();
        break;
    case SDLK_ESCAPE:
        if (!composing) {
            if (kit::Responder* first = kit::Responder::firstResponder())
                first->resignFirstResponder();
        }
        break;
    case SDLK_v:
        if (command && !composing && SDL_HasClipboardText()) {
            if (char* text = SDL_GetClipboardText()) {
                if (*text)
                    input->insertText(text);
                SDL_free(text);
            }
        }
        break;
    default:
        break;
    }
}

void DesktopInput::textInput(const char* text)
{
    kit::TextInput* input = focusedTextInput();
    if (!input || !text || !*text)
        return;
    // The committed text stands in for the pre-edit text the input method showed.
    if (!input->markedText().empty())
        input->setMarkedText("");
    input->insertText(text);
}

void DesktopInput::textEditing(const char* text)
{
    kit::TextInput* input = focusedTextInput();
    if (!input || !text)
        return;
    if (input->markedText() != text)
        input->setMarkedText(text);
}

void DesktopInput::syncTextInput()
{
    bool wanted = focusedTextInput() != nullptr;
    if (wanted != static_cast<bool>(SDL_IsTextInputActive())) {
        if (wanted)
            SDL_StartTextInput();
        else
            SDL_StopTextInput();
    }
}

} // namespace mirel::desktop
