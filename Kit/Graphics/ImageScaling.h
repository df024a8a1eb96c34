#pragma once

#include "Kit/Graphics/Image.h"

namespace kit {

// The bitmap stretched to width x height pixels with Cairo's good filter (edges padded, so
// the border does not fade). Empty when either size is not positive or the source is empty.
Bitmap scaleBitmap(const Bitmap& source, int width, int height);

} // namespace kit
