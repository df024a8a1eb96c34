/*
 * Gathers helpers for screens: reading a parameter out of a URL, showing alerts and messages, and
 * building layer animations. Messages are found again by the tag set on their views, not by a
 * stored pointer, so a view carrying one of those tags is treated as such a message. Most
 * animation makers set their values and then pass through timed(), which gives them duration,
 * repeat count and the rule of staying at the end; the caller adds the result to a layer.
 */
#include "Main/Support/KXCommon.h"

#include "Kit/Core/RunLoop.h"
#include "Kit/Core/Text.h"
#include "Kit/UI/Controls/AlertView.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Controls/ProgressHud.h"
#include "Kit/UI/Views/LayerAnimation.h"
#include "Kit/UI/Views/Window.h"

#include <cctype>
#include <cmath>
#include <limits>

namespace mirel {

namespace {

// Text is valid when repairing it changes nothing.
bool isValidUtf8(const std::string& s) { return kit::sanitizeUtf8(s) == s; }

// Percent escapes decoded; none when an escape is malformed or the bytes are not UTF-8.
std::optional<std::string> strictPercentDecode(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            // Other characters are copied as they are; a '+' stays a plus and does not become a
            // blank.
            out += text[i];
            continue;
        }
        // Both digits must exist, so "%4" at the end is refused. They are checked before
        // std::stoi, which would throw on "zz" and accept a sign, as in "+1".
        if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) || !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
            return std::nullopt;
        out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
        // With the loop's own step this passes all three characters of the escape.
        i += 2;
    }
    // Checked on the whole result, since one character may span several escapes: "%C3%A9" is one
    // valid character, while "%C3" alone is not.
    if (!isValidUtf8(out))
        return std::nullopt;
    return out;
}

kit::LayerAnimation& keepAtEnd(kit::LayerAnimation& a)
{
    // The two settings go together: the animation stays on the layer after finishing, and its end
    // value goes on applying. The layer's own property is not changed here.
    a.removedOnCompletion = false;
    a.fillMode = kit::LayerAnimation::FillMode::Forwards;
    return a;
}

// The count arrives as a float widened to double, which is exact, so a float's largest value
// compares equal and becomes forever.
double repeats(double count) { return count >= std::numeric_limits<float>::max() ? kit::LayerAnimation::forever : count; }

// Runs `time` seconds, `repeatTimes` times (a float's largest value: for ever), and stays at
// its end.
KXCommon::AnimationPtr timed(KXCommon::AnimationPtr a, float time, float repeatTimes)
{
    a->duration = time;
    a->repeatCount = repeats(repeatTimes);
    keepAtEnd(*a);
    return a;
}

// A move along one axis ("transform.translation.x" or ".y") to `to`, once, staying there.
KXCommon::AnimationPtr moveAlong(const char* keyPath, float time, double to)
{
    auto a = kit::LayerAnimation::basic(keyPath);
    // Only the end is given; fromValue is left unset.
    a->toValue = {to};
    return timed(std::move(a), time, 0);
}

// The window's global messages (a copy: the caller may take them off the window).
std::vector<std::shared_ptr<kit::View>> globalHuds(const kit::View& window)
{
    std::vector<std::shared_ptr<kit::View>> found;
    for (const auto& sub : window.subviews())
        if (sub->tag() == KXCommon::globalHUDTag)
            found.push_back(sub);
    return found;
}

} // namespace

std::optional<std::string> KXCommon::getParamValueFromUrl(const std::string& url, const std::string& paramName)
{
    // The name may come with or without its '='. For "?id=7&x=1" and "id" the key "id=" is found
    // at 1, the value runs from 4 to the '&' at 5, and the answer is "7".
    std::string key = paramName;
    if (!key.ends_with('='))
        key += '=';
    std::size_t at = url.find(key);
    if (at == std::string::npos)
        return std::nullopt;
    if (at > 0) {
        char before = url[at - 1];
        if (before != '#' && before != '&' && before != '?')
            return std::nullopt;
    }
    std::size_t start = at + key.size();
    std::size_t end = url.find('&', start);
    // A parameter with nothing after its '=' gives an empty string, which differs from none.
    return strictPercentDecode(url.substr(start, end == std::string::npos ? std::string::npos : end - start));
}

std::shared_ptr<kit::ImageView> KXCommon::getImageViewWithFrame(const kit::Rect& frame, const kit::Color& backgroundColor)
{
    auto view = std::make_shared<kit::ImageView>(frame);
    view->setBackgroundColor(backgroundColor);
    return view;
}

std::shared_ptr<kit::AlertView> KXCommon::showAlertMessage(const std::string& message)
{
    auto alert = kit::AlertView::make("提示", message, "确定");
    alert->setTag(alertTag);
    alert->show();
    return alert;
}

void KXCommon::showNotFoundMessage(const std::string& message, kit::View& view, std::int32_t top)
{
    // A message already in the view stays as it is: the new text and position are dropped until
    // removeNotFoundMessageInView has been called.
    for (auto& sub : view.subviews())
        if (sub->tag() == notFoundTag)
            return;
    auto container = std::make_shared<kit::View>(kit::Rect {0, static_cast<double>(top), 320, 50});
    container->setTag(notFoundTag);
    auto label = std::make_shared<kit::Label>(kit::Rect {0, 0, 320, 40});
    label->setText(message);
    label->setTextAlignment(kit::TextAlignment::Center);
    label->setTextColor(kit::Color::rgb255(50, 50, 50));
    label->setBackgroundColor(kit::Color::clear());
    container->addSubview(label);
    view.addSubview(container);
}

void KXCommon::removeNotFoundMessageInView(kit::View& view)
{
    // A copy, because removing a subview would otherwise change the list while it is being walked.
    auto subviews = view.subviews();
    for (auto& sub : subviews)
        if (sub->tag() == notFoundTag)
            sub->removeFromSuperview();
}

// Without a duration the message is asked to hide after 30.
void KXCommon::showGlobalHUDWithText(const std::string& text, std::int32_t style) { showGlobalHUDWithText(text, style, 30, nullptr); }

void KXCommon::showGlobalHUDWithText(const std::string& text, std::int32_t style, std::int32_t duration)
{
    showGlobalHUDWithText(text, style, duration, nullptr);
}

void KXCommon::showGlobalHUDWithText(const std::string& text, std::int32_t style, std::int32_t duration, kit::View*)
{
    // The view argument is unnamed and unused: the message goes on the main window whatever the
    // caller passes, and nothing is shown when there is no window.
    auto window = kit::Window::mainWindow();
    if (!window)
        return;
    // Only one message at a time: an earlier one goes at once.
    for (auto& hud : globalHuds(*window))
        hud->removeFromSuperview();
    auto hud = std::make_shared<kit::ProgressHud>(window->bounds());
    // Style 1 shows the activity indicator, 0 the success picture, and any other value the failure
    // picture.
    if (style == 1) {
        hud->setMode(kit::ProgressHud::Mode::Indeterminate);
    } else {
        hud->setMode(kit::ProgressHud::Mode::CustomView);
        const char* picture = style == 0 ? "KXFramework.bundle/hud-succeed" : "KXFramework.bundle/hud-failed";
        hud->setCustomView(std::make_shared<kit::ImageView>(kit::Image::named(picture)));
    }
    hud->setTag(globalHUDTag);
    hud->setLabelText(text);
    window->addSubview(hud);
    hud->show(true);
    // A duration of 0 or less sets no hiding, so the message stays until hideGlobalHUD is called
    // or the next message replaces it.
    if (duration >= 1)
        hud->hide(true, duration);
}

void KXCommon::hideGlobalHUD()
{
    auto window = kit::Window::mainWindow();
    if (!window)
        return;
    // The tag alone does not prove the type, so a tagged view that is no ProgressHud is passed
    // over.
    for (auto& sub : globalHuds(*window))
        if (auto hud = std::dynamic_pointer_cast<kit::ProgressHud>(sub))
            hud->hide(true);
}

void KXCommon::hideGlobalHUDInView(kit::View*) { hideGlobalHUD(); }

KXCommon::AnimationPtr KXCommon::opacityForever_Animation(float time)
{
    auto a = kit::LayerAnimation::basic("opacity");
    a->fromValue = {1.0};
    a->toValue = {0.0};
    a->autoreverses = true;
    a->duration = time;
    // Set directly rather than through timed(), as there is no count to translate.
    a->repeatCount = kit::LayerAnimation::forever;
    keepAtEnd(*a);
    return a;
}

KXCommon::AnimationPtr KXCommon::opacityTimes_Animation(float repeatTimes, float time)
{
    auto a = kit::LayerAnimation::basic("opacity");
    a->fromValue = {1.0};
    a->toValue = {0.4};
    a->timing = kit::AnimationCurve::EaseIn;
    a->autoreverses = true;
    // Passing a float's largest value as repeatTimes makes the blinking endless, as timed()
    // translates it.
    return timed(std::move(a), time, repeatTimes);
}

KXCommon::AnimationPtr KXCommon::moveX(float time, double x) { return moveAlong("transform.translation.x", time, x); }

KXCommon::AnimationPtr KXCommon::moveY(float time, double y) { return moveAlong("transform.translation.y", time, y); }

// The end comes before the start in the arguments: scale(1.5, 1.0, ...) goes from 1.0 to 1.5 and
// then back, because it autoreverses.
KXCommon::AnimationPtr KXCommon::scale(double to, double from, float time, float repeatTimes)
{
    auto a = kit::LayerAnimation::basic("transform.scale");
    a->fromValue = {from};
    a->toValue = {to};
    a->autoreverses = true;
    return timed(std::move(a), time, repeatTimes);
}

KXCommon::AnimationPtr KXCommon::groupAnimation(std::vector<AnimationPtr> animations, float time, float repeatTimes)
{
    return timed(kit::LayerAnimation::group(std::move(animations)), time, repeatTimes);
}

KXCommon::AnimationPtr KXCommon::keyframeAniamtion(const kit::Path& path, float time, float repeatTimes)
{
    auto a = kit::LayerAnimation::keyframe("position");
    a->path = path;
    a->timing = kit::AnimationCurve::EaseIn;
    a->autoreverses = false;
    return timed(std::move(a), time, repeatTimes);
}

KXCommon::AnimationPtr KXCommon::movepoint(kit::Point point)
{
    auto a = kit::LayerAnimation::basic("transform.translation");
    a->toValue = {point.x, point.y};
    // Neither duration nor repeat count is set here, so a caller that needs particular ones sets
    // them on the result.
    keepAtEnd(*a);
    return a;
}

KXCommon::AnimationPtr KXCommon::rotation(float time, float degree, std::int32_t direction, std::int32_t repeatCount)
{
    auto a = kit::LayerAnimation::basic("transform");
    // Only the sign of direction counts: a degree of 1.5 with direction -3 gives -1.5, and
    // direction 0 gives no turn.
    double angle = direction > 0 ? degree : direction < 0 ? -degree : 0.0;
    kit::TransformComponents turned;
    turned.rotation = angle;
    a->toValue = turned.toValue();
    a->duration = time;
    a->autoreverses = false;
    a->cumulative = true;
    // Stored without repeats(), since a 32-bit integer cannot reach the float value that stands
    // for endless.
    a->repeatCount = repeatCount;
    keepAtEnd(*a);
    return a;
}

} // namespace mirel
