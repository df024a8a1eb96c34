/*
 * A like button that draws its picture and count from its fields and fits its width to the text.
 */
#include "Main/Discuss/ZanButton.h"

#include "Kit/Graphics/Image.h"
#include "Main/Support/Common.h"
#include "Main/Support/TextMeasuring.h"

namespace mirel {

ZanButton::ZanButton(const kit::Rect& frame)
    : kit::Button(frame)
{
    if (auto background = kit::Image::named("bg3.png"))
        setBackgroundImage(background->resizable({10, 10, 10, 10}, kit::ResizingMode::Stretch));
    setImageEdgeInsets({0, -2, 0, 0});
    setTitleEdgeInsets({0, 3, 0, 0});
    setTitleColor(hexColor(0x646464));
}

// Nothing here redraws by itself, so call this after likeNumbers, disModel or its isLike changes.
void ZanButton::showCount(double right)
{
    setImage(kit::Image::named(disModel->isLike ? "good1.png" : "good2.png"));
    const std::string count = std::to_string(likeNumbers);
    setTitle(count);
    kit::TextAttributes font;
    font.font = systemFont(14);
    // The text gets 41 points of extra room: a count 20 wide with right at 300 gives a width of 61
    // and an x of 239.
    const double w = widthWithConstrainedHeight(count, 14, font) + 16 + 25;
    kit::Rect f = frame();
    setFrame({right - w, f.y(), w, f.height()});
}

} // namespace mirel
