#pragma once

#include <memory>

namespace kit {
class ImageView;
class PatternView;
class View;
} // namespace kit

namespace mirel {

// The cord that hangs below the last row of a template grid: a top piece, a bottom piece and a
// thin line between them that the grid stretches while it is pulled up past its end.
namespace FooterCord {

struct Ends {
    std::shared_ptr<kit::ImageView> start;
    std::shared_ptr<kit::ImageView> end;
};

// The top and bottom pieces, centred in `width`, the top one 10 points below the top of
// `parent` and the bottom one right under it.
Ends addEnds(kit::View& parent, double width);
// A 1-point line centred in `width` from `top` down, repeating its picture however far it is
// stretched.
std::shared_ptr<kit::PatternView> addPatternLine(kit::View& parent, double width, double top);

} // namespace FooterCord

} // namespace mirel
