#pragma once

#include "Kit/Core/Json.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Graphics/Geometry.h"

#include <string>
#include <vector>

namespace kit {

// The software keyboard. It comes up when a text input becomes first responder and goes down
// when the last one resigns; each change posts its will-show or will-hide notification at once
// (synchronously), and did-show or did-hide when its slide is over. The user info carries the
// keyboard's frames in screen points, the slide's duration and its curve.
class Keyboard {
public:
    static Keyboard& shared();

    static constexpr const char* willShowNotification = "KeyboardWillShowNotification";
    static constexpr const char* didShowNotification = "KeyboardDidShowNotification";
    static constexpr const char* willHideNotification = "KeyboardWillHideNotification";
    static constexpr const char* didHideNotification = "KeyboardDidHideNotification";
    static constexpr const char* frameBeginKey = "frameBegin";
    static constexpr const char* frameEndKey = "frameEnd";
    static constexpr const char* durationKey = "animationDuration";
    static constexpr const char* curveKey = "animationCurve";
    static constexpr double animationDuration = 0.25;
    static constexpr int animationCurve = 7;

    // One key of the drawn keyboard: where it stands in screen points and what it says.
    struct Key {
        Rect frame;
        std::string caption;
    };
    // The keys drawn in `frame`: three rows of letters, then the space bar and the return key.
    static std::vector<Key> drawnKeys(const Rect& frame);

    // A frame stored in a notification's user info ({"x","y","width","height"}).
    static Rect frameFromUserInfo(const Json& userInfo, const char* key = frameEndKey);
    static double durationFromUserInfo(const Json& userInfo);

    bool isVisible() const { return m_visible; }
    double height() const;
    // Where the keyboard stands when shown (or would stand), in screen points.
    Rect shownFrame() const;
    Rect hiddenFrame() const;

    void show();
    void hide();
    // Takes the keyboard down on the next turn of the main loop.
    void hideLater();
    void resetForTesting();

private:
    Keyboard() = default;
    void post(const char* name, const Rect& begin, const Rect& end);
    bool m_visible = false;
    TimerId m_didTimer = 0;
};

} // namespace kit
