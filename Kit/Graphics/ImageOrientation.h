#pragma once

#include "Kit/Graphics/Image.h"

#include <cstddef>
#include <cstdint>

namespace kit {

// How stored pixels must be turned to show upright, numbered as the app's picture type numbers
// them. Decoders apply it, so every kit::Image is upright.
enum class ImageOrientation {
    Up = 0,
    Down = 1,          // turned half a turn
    Left = 2,          // stored turned a quarter turn clockwise; shown turned back counter-clockwise
    Right = 3,         // stored turned a quarter turn counter-clockwise (a phone held upright)
    UpMirrored = 4,
    DownMirrored = 5,
    LeftMirrored = 6,
    RightMirrored = 7,
};

// The orientation an EXIF Orientation tag (1 to 8) stands for; Up for anything else.
ImageOrientation orientationFromExif(int exifValue);

// The Orientation tag of the first IFD of the EXIF block an APP1 segment's payload holds ("Exif\0\0"
// and a TIFF header), or 1 when it holds none, is cut short, or names no value from 1 to 8.
int exifOrientation(const std::uint8_t* data, std::size_t size);

// Whether showing the stored pixels upright swaps their width and height: a quarter turn, with or
// without a mirror (EXIF 5 to 8).
bool swapsWidthAndHeight(ImageOrientation orientation);

// The stored bitmap turned and mirrored so that it shows upright. Left, Right and their
// mirrors swap width and height.
Bitmap orientBitmap(const Bitmap& stored, ImageOrientation orientation);

} // namespace kit
