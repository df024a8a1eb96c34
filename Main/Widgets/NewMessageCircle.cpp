/*
 * Rounds a 7 by 7 view into a full circle, since the 3.5 corner radius is half its side.
 */
#include "Main/Widgets/NewMessageCircle.h"

namespace mirel {

std::shared_ptr<kit::View> makeNewMessageCircle(kit::Point origin)
{
    auto circle = std::make_shared<kit::View>(kit::Rect {origin.x, origin.y, 7, 7});
    circle->setCornerRadius(3.5);
    circle->setClipsToBounds(true);
    circle->setBackgroundColor(kit::Color::rgb255(255, 56, 65));
    circle->setHidden(true);
    return circle;
}

} // namespace mirel
