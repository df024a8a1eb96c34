/*
 * Builds the image views and the pattern line, adds them to the caller's view and returns shared
 * pointers, so the caller can still move or stretch them.
 */
#include "Main/Template/FooterCord.h"

#include "Kit/Graphics/PatternColor.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Views/PatternView.h"

namespace mirel::FooterCord {

Ends addEnds(kit::View& parent, double width)
{
    Ends ends;
    // Shifted 58 points left of the middle: at width 320, x is 86 - 58 = 28, while the end piece
    // starts at 153.5.
    ends.start = std::make_shared<kit::ImageView>(kit::Rect {(width - 148) / 2 - 58, 10, 148, 41});
    ends.start->setImage(kit::Image::named("footer_start.png"));
    parent.addSubview(ends.start);
    ends.end = std::make_shared<kit::ImageView>(kit::Rect {(width - 13) / 2, ends.start->bottom(), 13, 9});
    ends.end->setImage(kit::Image::named("footer_end.png"));
    parent.addSubview(ends.end);
    return ends;
}

std::shared_ptr<kit::PatternView> addPatternLine(kit::View& parent, double width, double top)
{
    auto line = std::make_shared<kit::PatternView>(kit::Rect {(width - 0.5) / 2, top, 0.5, 1});
    line->setPattern(kit::PatternColor::withPatternImage(kit::Image::named("template_line.png")));
    parent.addSubview(line);
    return line;
}

} // namespace mirel::FooterCord
