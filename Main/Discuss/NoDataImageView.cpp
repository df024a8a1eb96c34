/*
 * Draws a still copy of an empty comment section in a single constructor: a title strip, an order
 * picture with two captions, a placeholder picture and a gray band. Widths come from the screen,
 * not from the frame passed in. No child is kept in a member, so nothing is updated later.
 */
#include "Main/Discuss/NoDataImageView.h"

#include "Kit/Graphics/Image.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Main/Support/Common.h"

namespace mirel {

NoDataImageView::NoDataImageView(const kit::Rect& frame)
    : kit::View(frame)
{
    const double W = screenWidth();
    auto strip = std::make_shared<kit::View>(kit::Rect {0, 10, W, 38});
    strip->setBackgroundColor(kit::Color::white());
    // The strip is 38 high, so a line of 0.5 at 37.5 ends exactly on its lower edge.
    auto line = std::make_shared<kit::View>(kit::Rect {0, 37.5, W, 0.5});
    line->setBackgroundColor(hexColor(0xECECEC));
    strip->addSubview(line);
    auto title = std::make_shared<kit::Label>(kit::Rect {15, 0, 100, 43});
    title->setText("评论");
    title->setFont(systemFont(15));
    title->setTextColor(hexColor(0x646464));
    strip->addSubview(title);

    // The order picture repeats the header's look; with no replies there is nothing to order, so
    // its buttons take no touches.
    auto order = std::make_shared<kit::ImageView>(kit::Rect {W - 15 - 76, 7, 76, 24});
    order->setImage(kit::Image::named("hotAndTime.png"));
    auto hot = std::make_shared<kit::Button>(kit::Rect {0, 0, 38, 24});
    hot->setTitle(std::string("热度"));
    hot->titleLabel()->setFont(systemFont(12));
    hot->setTitleEdgeInsets({0, 3, 0, 0});
    hot->setTitleColor(hexColor(0x646464));
    auto separator = std::make_shared<kit::View>(kit::Rect {38, 4, 1, 16});
    separator->setBackgroundColor(hexColor(0xECECEC));
    auto time = std::make_shared<kit::Button>(kit::Rect {39, 0, 38, 24});
    time->setTitle(std::string("时间"));
    time->titleLabel()->setFont(systemFont(12));
    time->setTitleEdgeInsets({0, -3, 0, 0});
    // The caption colors are fixed, heat dark and time pale, whatever order the page holds.
    time->setTitleColor(hexColor(0xD9D9D9));
    order->addSubview(hot);
    order->addSubview(separator);
    order->addSubview(time);
    strip->addSubview(order);
    addSubview(strip);

    auto placeholder = std::make_shared<kit::ImageView>(kit::Image::named("qushengtu2.png"));
    // The x centers a picture 249 wide: on a screen of 375 it starts at 63. The size stays the one
    // the image view already has.
    placeholder->setFrame({(W - 249) / 2, 73, placeholder->frame().width(), placeholder->frame().height()});
    addSubview(placeholder);
    setBackgroundColor(kit::Color::white());

    // Fills y 0 to 10, just above the strip, which starts at 10.
    auto top = std::make_shared<kit::View>(kit::Rect {0, 0, W, 10});
    top->setBackgroundColor(lightGrayBackgroundColor());
    addSubview(top);
}

} // namespace mirel
