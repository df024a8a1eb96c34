#pragma once

// A photo-like clip for the GIF benchmarks: a lit scene the camera slowly pans over, a soft
// subject moving through it, and sensor grain, so nearly every pixel changes from frame to
// frame as in a filmed template.
#include "Kit/Graphics/Image.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace bench {

// A small deterministic hash of three numbers, for the grain.
inline std::uint32_t hash3(std::uint32_t a, std::uint32_t b, std::uint32_t c)
{
    std::uint32_t h = a * 0x9E3779B1u ^ b * 0x85EBCA77u ^ c * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    return h ^ h >> 15;
}

inline std::vector<kit::Bitmap> photoClip(int count, int size)
{
    std::vector<kit::Bitmap> out;
    const double unit = size / 240.0;
    for (int t = 0; t < count; ++t) {
        kit::Bitmap f = kit::Bitmap::make(size, size);
        const double pan = t * 0.8 * unit, light = 0.85 + 0.15 * std::sin(t * 0.15);
        const double cx = size * (0.3 + 0.4 * (0.5 + 0.5 * std::sin(t * 0.11))), cy = size * (0.45 + 0.1 * std::cos(t * 0.17));
        const double radius = 45 * unit;
        for (int y = 0; y < size; ++y) {
            std::uint8_t* row = f.row(y);
            for (int x = 0; x < size; ++x) {
                const double u = (x + pan) / unit, v = y / unit;
                double r = 120 + 60 * std::sin(u * 0.021 + 0.3) + 30 * std::sin(v * 0.033 + u * 0.012);
                double g = 110 + 50 * std::sin(v * 0.027 + 1.1) + 25 * std::cos(u * 0.041 - v * 0.009);
                double b = 100 + 70 * std::cos(u * 0.017 + v * 0.023) + 20 * std::sin(u * 0.09) * std::sin(v * 0.07);
                const double dx = (x - cx) / radius, dy = (y - cy) / (radius * 1.2), d2 = dx * dx + dy * dy;
                const double subject = std::exp(-d2 * d2 * 1.5);
                r = r * (1 - subject) + (225 - 25 * dy) * subject;
                g = g * (1 - subject) + (170 - 20 * dy) * subject;
                b = b * (1 - subject) + (140 - 10 * dx) * subject;
                const double grain = static_cast<int>(hash3(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), static_cast<std::uint32_t>(t)) % 9) - 4;
                auto channel = [&](double c) { return static_cast<std::uint8_t>(std::clamp(c * light + grain, 0.0, 255.0)); };
                row[x * 4 + 0] = channel(b);
                row[x * 4 + 1] = channel(g);
                row[x * 4 + 2] = channel(r);
                row[x * 4 + 3] = 255;
            }
        }
        out.push_back(std::move(f));
    }
    return out;
}

} // namespace bench
