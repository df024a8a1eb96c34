/*
 * Passes touches on to the next responder and keeps the focus in one process-wide pointer,
 * g_firstResponder. Becoming and resigning both write that pointer before they call the did-hooks,
 * so a hook sees the new state and may move the focus again. The code after a hook therefore reads
 * the pointer afresh before it touches the keyboard.
 */
#include "Kit/UI/Views/Responder.h"

#include "Kit/UI/Text/Keyboard.h"

namespace kit {

namespace {
Responder* g_firstResponder = nullptr;
}

Responder::~Responder()
{
    // The pointer is raw, so a focused responder must clear it on its way out or firstResponder()
    // would return a dead object.
    if (g_firstResponder == this) {
        g_firstResponder = nullptr;
        // Observers may be going away with this responder; tell them on the next turn.
        Keyboard::shared().hideLater();
    }
}

void Responder::touchesBegan(const TouchSet& touches, const Event& event)
{
    if (Responder* next = nextResponder())
        next->touchesBegan(touches, event);
}

void Responder::touchesMoved(const TouchSet& touches, const Event& event)
{
    if (Responder* next = nextResponder())
        next->touchesMoved(touches, event);
}

void Responder::touchesEnded(const TouchSet& touches, const Event& event)
{
    if (Responder* next = nextResponder())
        next->touchesEnded(touches, event);
}

void Responder::touchesCancelled(const TouchSet& touches, const Event& event)
{
    if (Responder* next = nextResponder())
        next->touchesCancelled(touches, event);
}

Responder* Responder::firstResponder() { return g_firstResponder; }
void Responder::clearFirstResponderForTesting() { g_firstResponder = nullptr; }

bool Responder::isFirstResponder() const { return g_firstResponder == this; }

bool Responder::becomeFirstResponder()
{
    if (g_firstResponder == this)
        return true;
    if (!canBecomeFirstResponder())
        return false;
    Responder* old = g_firstResponder;
    if (old && !old->canResignFirstResponder())
        return false;
    // Asked before the switch: moving from a text input to a plain responder hides the keyboard,
    // while text to text only shows it.
    bool oldHadKeyboard = old && old->textInput();
    g_firstResponder = this;
    if (old)
        old->didResignFirstResponder();
    if (g_firstResponder != this)
        return false; // the old responder's handler moved the focus elsewhere
    didBecomeFirstResponder();
    if (textInput())
        Keyboard::shared().show();
    else if (oldHadKeyboard)
        Keyboard::shared().hide();
    return true;
}

bool Responder::resignFirstResponder()
{
    if (g_firstResponder != this)
        return true;
    if (!canResignFirstResponder())
        return false;
    g_firstResponder = nullptr;
    didResignFirstResponder();
    // The hook may have focused another text input, which still needs the keyboard.
    if (textInput() && !(g_firstResponder && g_firstResponder->textInput()))
        Keyboard::shared().hide();
    return true;
}

} // namespace kit
