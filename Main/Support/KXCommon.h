#pragma once

#include "Kit/Graphics/Color.h"
#include "Kit/Graphics/Geometry.h"
#include "Kit/Graphics/Path.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit {
class AlertView;
class ImageView;
class LayerAnimation;
class View;
}

namespace mirel {

// Common utilities: a parameter of a URL's query, the one-button system alert, the
// nothing-found label, the one global heads-up message of the app's window, and ready-made
// layer animations.
class KXCommon {
public:
    static constexpr std::int64_t notFoundTag = 110;
    static constexpr std::int64_t globalHUDTag = 99999;
    static constexpr std::int64_t alertTag = 101;

    // The value of `paramName` in a URL text: only the first occurrence of "name=" is looked at,
    // and it must start the text or follow "#", "&" or "?"; the value runs to the next "&" and is
    // percent-decoded as UTF-8. None when absent or undecodable.
    static std::optional<std::string> getParamValueFromUrl(const std::string& url, const std::string& paramName);
    static std::shared_ptr<kit::ImageView> getImageViewWithFrame(const kit::Rect& frame, const kit::Color& backgroundColor);

    // The system alert titled "提示" with the message and the one button "确定", shown at once.
    static std::shared_ptr<kit::AlertView> showAlertMessage(const std::string& message);

    // A label (in a container tagged 110) across the top of `view`, unless one is there already.
    static void showNotFoundMessage(const std::string& message, kit::View& view, std::int32_t top);
    static void removeNotFoundMessageInView(kit::View& view);

    // The one global heads-up message on the app's main window (an earlier one goes at once):
    // style 0 success picture, 1 spinner, other failure picture. It hides after `duration`
    // whole seconds when that is 1 or more, else it stays until hideGlobalHUD. The view argument
    // is not used: the message always stands on the main window.
    static void showGlobalHUDWithText(const std::string& text, std::int32_t style);
    static void showGlobalHUDWithText(const std::string& text, std::int32_t style, std::int32_t duration);
    static void showGlobalHUDWithText(const std::string& text, std::int32_t style, std::int32_t duration, kit::View* view);
    static void hideGlobalHUD();
    static void hideGlobalHUDInView(kit::View* view);

    // Layer animations, all kept at their end (not removed, filling forwards).
    using AnimationPtr = std::shared_ptr<kit::LayerAnimation>;
    static AnimationPtr opacityForever_Animation(float time);
    static AnimationPtr opacityTimes_Animation(float repeatTimes, float time);
    static AnimationPtr moveX(float time, double x);
    static AnimationPtr moveY(float time, double y);
    static AnimationPtr scale(double to, double from, float time, float repeatTimes);
    static AnimationPtr groupAnimation(std::vector<AnimationPtr> animations, float time, float repeatTimes);
    static AnimationPtr keyframeAniamtion(const kit::Path& path, float time, float repeatTimes);
    static AnimationPtr movepoint(kit::Point point);
    // A turn by `degree` radians about the axis (0, 0, direction): positive turns one way,
    // negative the other, 0 not at all. Cumulative, so repeats keep turning.
    static AnimationPtr rotation(float time, float degree, std::int32_t direction, std::int32_t repeatCount);
};

} // namespace mirel
