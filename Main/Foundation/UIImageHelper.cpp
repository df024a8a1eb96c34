/*
 * Resizes pictures through the kit's bitmap scaler. scaleImage() only works out the target size
 * and leaves the scaling to imageWithImage().
 */
#include "Main/Foundation/UIImageHelper.h"

#include "Kit/Graphics/ImageScaling.h"

#include <cmath>

namespace mirel {

kit::ImagePtr UIImageHelper::imageWithImage(const kit::ImagePtr& image, kit::Size size)
{
    // Checked before rounding, since NaN, infinity or a huge value has no valid int.
    if (!image || !std::isfinite(size.width) || !std::isfinite(size.height) || size.width > 32767 || size.height > 32767)
        return nullptr;
    const int width = static_cast<int>(std::lround(size.width)), height = static_cast<int>(std::lround(size.height));
    kit::Bitmap scaled = kit::scaleBitmap(image->bitmap(), width, height);
    if (scaled.isEmpty())
        return nullptr;
    return kit::Image::make(std::move(scaled), 1.0);
}

kit::ImagePtr UIImageHelper::scaleImage(const kit::ImagePtr& image, float proportion)
{
    // Written as a negation so that NaN is refused too.
    if (!image || !(proportion > 0))
        return nullptr;
    const kit::Size points = image->size();
    // A 300 x 200 picture with proportion 2 becomes 150 x 100.
    return imageWithImage(image, {points.width / proportion, points.height / proportion});
}

kit::ImagePtr UIImageHelper::fixOrientation(const kit::ImagePtr& image)
{
    return image;
}

} // namespace mirel
