#pragma once

#include "Kit/Graphics/Geometry.h"
#include "Kit/Graphics/Image.h"

namespace mirel {

// Picture helpers: stretching to a size, scaling down by a proportion, and setting upright.
// Results are still pictures at scale 1; an animated picture contributes its first frame, as
// drawing one into a bitmap does.
class UIImageHelper {
public:
    // The picture stretched to size (width x height pixels, rounded); none for no picture or a
    // size below one pixel.
    static kit::ImagePtr imageWithImage(const kit::ImagePtr& image, kit::Size size);
    // The picture at its point size divided by the proportion (2 halves each side); none for a
    // proportion of 0 or less, which has no sensible size.
    static kit::ImagePtr scaleImage(const kit::ImagePtr& image, float proportion);
    // The picture upright. Kit pictures are made upright when they are decoded (the EXIF
    // orientation is applied then), so this is always the picture itself.
    static kit::ImagePtr fixOrientation(const kit::ImagePtr& image);
};

} // namespace mirel
