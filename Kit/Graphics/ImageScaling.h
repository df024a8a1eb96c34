#pragma once

#include "Kit/Graphics/Image.h"

namespace kit {

// The bitmap stretched to width x height pixels with Cairo's good filter (edges padded, so
// the border does not fade). Empty when either size is not positive or the source is empty.
Bitmap scaleBitmap(const Bitmap& source, int width, int height);

// The bitmap made smaller to width x height pixels, each pixel the average of the source area it
// covers (premultiplied, so clear pixels do not darken their neighbours): a flat area keeps its
// exact colour. A few times cheaper than scaleBitmap for a small copy of every frame of an
// animation. Larger than the source in either direction: scaleBitmap. Empty as scaleBitmap is.
Bitmap shrinkBitmap(const Bitmap& source, int width, int height);

} // namespace kit
