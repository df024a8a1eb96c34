#pragma once

#include "Kit/Graphics/Image.h"

#include <cstddef>

namespace kit {

// A bitmap a decoder fills from the top as its rows arrive. A header declares a size in a few
// bytes; the data that fills it may never come (cut short, damaged, or a file made to lie).
// The bitmap's room is reserved whole, which takes address space but no memory (the system
// makes a page only when it is first written), and each row is made, cleared, only when the
// decoder reaches it: data that ends early costs the rows it filled, not the declared size.
//
// Until every row is made the bitmap's pixels are shorter than its height says: only the
// decoder that grows it may read it, and it hands it on only through completeRows.

// `width` x `height` with its room reserved and no row made; empty when the size is not
// positive.
inline Bitmap bitmapOfArrivingRows(int width, int height)
{
    Bitmap b;
    if (width <= 0 || height <= 0)
        return b;
    b.width = width;
    b.height = height;
    b.stride = width * 4;
    b.pixels.reserve(static_cast<std::size_t>(b.stride) * static_cast<std::size_t>(height));
    return b;
}

// How many rows of `b` are made.
inline int rowsMade(const Bitmap& b)
{
    return b.stride > 0 ? static_cast<int>(b.pixels.size() / static_cast<std::size_t>(b.stride)) : 0;
}

// Makes (clears) the rows of `b` up to `rows` (at most its height) that are not made yet; those
// already made keep their pixels. The room was reserved whole, so rows never move.
inline void makeRowsUpTo(Bitmap& b, int rows)
{
    const int upTo = rows < b.height ? rows : b.height;
    if (upTo > rowsMade(b))
        b.pixels.resize(static_cast<std::size_t>(b.stride) * static_cast<std::size_t>(upTo), 0);
}

// Every row made: an ordinary bitmap from here on.
inline void completeRows(Bitmap& b)
{
    makeRowsUpTo(b, b.height);
}

} // namespace kit
