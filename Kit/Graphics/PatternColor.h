#pragma once

#include "Kit/Graphics/Geometry.h"
#include "Kit/Graphics/Image.h"

#include <memory>

namespace kit {

class Canvas;

// A colour made from a picture: the picture's first frame repeated edge to edge in both
// directions, at its own size in points, from the origin of the space it is drawn in (a view's
// own bounds), so a stretched view shows more tiles rather than a stretched tile.
class PatternColor {
public:
    // None when there is no picture or it has no pixels.
    static std::shared_ptr<PatternColor> withPatternImage(ImagePtr image);

    const ImagePtr& image() const { return m_image; }
    // Fills `rect` (in the canvas's current user space) with the tiles.
    void fill(Canvas& canvas, const Rect& rect, double alpha = 1.0) const;

private:
    explicit PatternColor(ImagePtr image)
        : m_image(std::move(image))
    {
    }

    ImagePtr m_image;
};

using PatternColorPtr = std::shared_ptr<PatternColor>;

} // namespace kit
