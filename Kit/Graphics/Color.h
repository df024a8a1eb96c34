#pragma once

#include <cstdint>

namespace kit {

// A colour with straight (not premultiplied) components from 0 to 1.
struct Color {
    double r = 0, g = 0, b = 0, a = 0;

    // Components on a 0-255 scale; alpha stays 0-1.
    static constexpr Color rgb255(double red, double green, double blue, double alpha = 1.0)
    {
        return {red / 255.0, green / 255.0, blue / 255.0, alpha};
    }
    // 0xRRGGBB, opaque.
    static constexpr Color hex(std::uint32_t v)
    {
        return rgb255((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    }
    static constexpr Color gray(double white, double alpha = 1.0) { return {white, white, white, alpha}; }
    static constexpr Color clear() { return {0, 0, 0, 0}; }
    static constexpr Color black() { return {0, 0, 0, 1}; }
    static constexpr Color white() { return {1, 1, 1, 1}; }
    static constexpr Color red() { return {1, 0, 0, 1}; }
    static constexpr Color green() { return {0, 1, 0, 1}; }
    static constexpr Color blue() { return {0, 0, 1, 1}; }
    static constexpr Color lightGray() { return gray(2.0 / 3.0); }
    static constexpr Color darkGray() { return gray(1.0 / 3.0); }

    constexpr Color withAlpha(double alpha) const { return {r, g, b, alpha}; }
    constexpr bool isClear() const { return a <= 0; }
    constexpr bool isOpaque() const { return a >= 1; }
    // Straight-line interpolation of every component; t = 0 gives this colour.
    constexpr Color interpolated(const Color& to, double t) const
    {
        return {r + (to.r - r) * t, g + (to.g - g) * t, b + (to.b - b) * t, a + (to.a - a) * t};
    }
    // Components rounded to the 0-255 scale, the way tests and dumps compare colours.
    int red255() const { return static_cast<int>(r * 255.0 + 0.5); }
    int green255() const { return static_cast<int>(g * 255.0 + 0.5); }
    int blue255() const { return static_cast<int>(b * 255.0 + 0.5); }
    bool operator==(const Color&) const = default;
};

} // namespace kit
