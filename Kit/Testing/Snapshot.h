#pragma once

#include "Kit/Graphics/Color.h"
#include "Kit/Graphics/Geometry.h"
#include "Kit/Graphics/Image.h"

#include <filesystem>
#include <string>

namespace kit {
class Window;
}

namespace kit::driver {

// One window alone, at the main screen's size and scale.
ImagePtr render(Window& window);
// The whole screen: every visible window back to front, and the keyboard.
ImagePtr renderScreen();

bool writePng(const Image& image, const std::filesystem::path& path);
ImagePtr readPng(const std::filesystem::path& path, double scale = 1.0);

// The colour at a point (in points) of a picture's first frame, alpha undone.
Color pixelAt(const Image& image, Point p);
// Whether two colours match within `tolerance` (0-1) on every channel, alpha included.
bool colorsNear(const Color& a, const Color& b, double tolerance = 0.02);
// The share (0-1) of pixels whose channels differ by more than `tolerance` (0-255); 1 when the
// sizes differ.
double differenceRatio(const Image& a, const Image& b, int tolerance = 8);

} // namespace kit::driver
