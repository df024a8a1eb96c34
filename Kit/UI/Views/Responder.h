#pragma once

#include "Kit/UI/Views/Touch.h"

#include <memory>

namespace kit {

class ViewController;
class TextInput;
class Window;

// Something that takes part in the chain that touches and the keyboard travel along: views,
// windows and view controllers. Touch handlers pass the touches on to the next responder
// unless a subclass handles them.
class Responder {
public:
    virtual ~Responder();

    virtual Responder* nextResponder() const { return nullptr; }
    // A view controller answers itself; everything else answers nothing.
    virtual std::shared_ptr<ViewController> asViewController() { return nullptr; }

    virtual void touchesBegan(const TouchSet& touches, const Event& event);
    virtual void touchesMoved(const TouchSet& touches, const Event& event);
    virtual void touchesEnded(const TouchSet& touches, const Event& event);
    virtual void touchesCancelled(const TouchSet& touches, const Event& event);

    // The first responder receives typed text; a text input becoming first responder brings
    // up the software keyboard (with its will-show notification), resigning takes it down.
    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool canResignFirstResponder() const { return true; }
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;
    static Responder* firstResponder();
    static void clearFirstResponderForTesting();

    // Text inputs answer themselves: they get typed text and want the software keyboard.
    virtual TextInput* textInput() { return nullptr; }

    // A view controller hears when the view it manages enters or leaves a window.
    virtual void controlledViewWillMoveToWindow(Window* newWindow) {}
    virtual void controlledViewDidMoveToWindow() {}

protected:
    virtual void didBecomeFirstResponder() {}
    virtual void didResignFirstResponder() {}
};

} // namespace kit
