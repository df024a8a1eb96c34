/*
 * Keeps one shared shown-or-hidden state and announces its changes through the default
 * notification center. show and hide flip the flag, ask for a redraw, post the will notification
 * and start a timer that posts the did notification when the slide is over. Both share m_didTimer,
 * so one did notification at most is waiting. The key layout is worked out afresh from the frame
 * it is given.
 */
#include "Kit/UI/Text/Keyboard.h"

#include "Kit/Core/NotificationCenter.h"
#include "Kit/UI/Views/Renderer.h"
#include "Kit/UI/Views/Responder.h"
#include "Kit/UI/Views/Screen.h"

namespace kit {

namespace {
Json rectJson(const Rect& r) { return Json {{"x", r.x()}, {"y", r.y()}, {"width", r.width()}, {"height", r.height()}}; }
}

Keyboard& Keyboard::shared()
{
    static Keyboard keyboard;
    return keyboard;
}

Rect Keyboard::frameFromUserInfo(const Json& userInfo, const char* key)
{
    const Json& v = jsonValue(userInfo, key);
    // A number that jsonDouble does not find counts as 0.
    return {jsonDouble(v, "x").value_or(0), jsonDouble(v, "y").value_or(0), jsonDouble(v, "width").value_or(0),
        jsonDouble(v, "height").value_or(0)};
}

std::vector<Keyboard::Key> Keyboard::drawnKeys(const Rect& frame)
{
    static const char* const rows[3] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
    constexpr double gap = 4;
    // In a frame 320 wide a key is (320 - 44) / 10 = 27.6; ten keys and nine gaps take 312, which
    // leaves 4 at each side.
    const double keyW = (frame.width() - 11 * gap) / 10;
    const double keyH = (frame.height() - 50) / 4;
    std::vector<Key> keys;
    for (int r = 0; r < 3; ++r) {
        const std::string letters = rows[r];
        const double count = static_cast<double>(letters.size());
        const double rowW = count * keyW + (count - 1) * gap;
        // Shorter rows are centred: seven keys take 217.2 of 320, so the row starts 51.4 in.
        const double x = frame.x() + (frame.width() - rowW) / 2, y = frame.y() + 10 + r * (keyH + 10);
        for (std::size_t k = 0; k < letters.size(); ++k)
            keys.push_back({{x + static_cast<double>(k) * (keyW + gap), y, keyW, keyH}, std::string(1, letters[k])});
    }
    const double y = frame.y() + 10 + 3 * (keyH + 10);
    keys.push_back({{frame.x() + frame.width() * 0.25, y, frame.width() * 0.5, keyH}, "space"});
    const double returnX = frame.x() + frame.width() * 0.75 + gap;
    keys.push_back({{returnX, y, frame.maxX() - gap - returnX, keyH}, "return"});
    return keys;
}

double Keyboard::durationFromUserInfo(const Json& userInfo) { return jsonDouble(userInfo, durationKey).value_or(0); }

double Keyboard::height() const { return 216; }

Rect Keyboard::shownFrame() const
{
    Rect screen = Screen::main().bounds();
    return {0, screen.height() - height(), screen.width(), height()};
}

Rect Keyboard::hiddenFrame() const
{
    Rect screen = Screen::main().bounds();
    return {0, screen.height(), screen.width(), height()};
}

void Keyboard::post(const char* name, const Rect& begin, const Rect& end)
{
    Json info {{frameBeginKey, rectJson(begin)}, {frameEndKey, rectJson(end)}, {durationKey, animationDuration}, {curveKey, animationCurve}};
    NotificationCenter::defaultCenter().post(name, {}, info);
}

void Keyboard::show()
{
    // Every text input that takes the focus announces the keyboard, even when it is already
    // up, so a screen can place itself for the field that is now active.
    Rect begin = m_visible ? shownFrame() : hiddenFrame();
    // The flag changes only after begin is taken, or the slide would seem to start from the shown
    // place. On a screen 568 high, begin has y 568 when hidden and 352 when already up.
    m_visible = true;
    Renderer::setNeedsDisplay();
    if (m_didTimer)
        RunLoop::main().cancelTimer(m_didTimer);
    post(willShowNotification, begin, shownFrame());
    m_didTimer = RunLoop::main().addTimer(animationDuration, 0, [this, begin] {
        m_didTimer = 0;
        post(didShowNotification, begin, shownFrame());
    });
}

void Keyboard::hide()
{
    if (!m_visible)
        return;
    m_visible = false;
    Renderer::setNeedsDisplay();
    // A show that is still sliding loses its did-show here, so listeners don't hear it after
    // will-hide.
    if (m_didTimer)
        RunLoop::main().cancelTimer(m_didTimer);
    post(willHideNotification, shownFrame(), hiddenFrame());
    m_didTimer = RunLoop::main().addTimer(animationDuration, 0, [this] {
        m_didTimer = 0;
        post(didHideNotification, shownFrame(), hiddenFrame());
    });
}

void Keyboard::hideLater()
{
    // Waiting a turn lets the focus pass from one text input to another: if the new first
    // responder takes text, the keyboard stays up.
    dispatchMainAsync([] {
        Responder* first = Responder::firstResponder();
        if (!(first && first->textInput()))
            Keyboard::shared().hide();
    });
}

void Keyboard::resetForTesting()
{
    m_visible = false;
    m_didTimer = 0;
}

} // namespace kit
