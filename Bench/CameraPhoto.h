#pragma once

// A photo-like JPEG as a phone's camera writes it, for the benchmarks of pages of photos.
#include "Kit/Graphics/JpegCodec.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// A baseline JPEG at quality 0.9 (noise over smooth colour, as a camera's), written a row at a
// time from one repeated tile so no bitmap of the whole is made here.
inline std::string cameraPhoto(int width, int height)
{
    const int tile = 512;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(tile) * tile);
    std::uint32_t seed = 7;
    for (int y = 0; y < tile; ++y)
        for (int x = 0; x < tile; ++x) {
            seed = seed * 1103515245u + 12345u;
            const int n = static_cast<int>(seed >> 28);
            const auto r = static_cast<std::uint32_t>(std::min(255, x / 2 + n)), g = static_cast<std::uint32_t>(std::min(255, y / 2 + n));
            const auto b = static_cast<std::uint32_t>(128 + 100 * std::sin((x + y) * 0.02));
            pixels[static_cast<std::size_t>(y) * tile + x] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    std::string out;
    auto encoder = kit::JpegCodec::RowEncoder::start(width, height, 0.9, [&](std::string_view bytes) { out.append(bytes); });
    std::vector<std::uint32_t> row(static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            row[static_cast<std::size_t>(x)] = pixels[static_cast<std::size_t>(y % tile) * tile + x % tile];
        (void)(*encoder)->writeRow(reinterpret_cast<const std::uint8_t*>(row.data()));
    }
    (void)(*encoder)->finish();
    return out;
}

// A baseline JPEG at quality 0.92 with a camera's detail at every scale: a scene of soft
// gradients, texture of several sizes (grain, fabric, leaves: 2 to 64 pixels across) from a
// 1024-pixel tile of value noise, and sensor noise drawn afresh for every pixel (up to 3 levels),
// so its still at half quality is as large as a real photo's, not a flat picture's. Written a row
// at a time; no bitmap of the whole is made.
inline std::string detailedCameraPhoto(int width, int height)
{
    const int tile = 1024;
    std::uint32_t seed = 11;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    std::vector<float> texture(static_cast<std::size_t>(tile) * tile, 0.0f);
    for (int cell : {2, 4, 8, 16, 64}) {
        const int lattice = tile / cell;
        std::vector<float> knots(static_cast<std::size_t>(lattice) * lattice);
        for (float& k : knots)
            k = static_cast<float>(next() % 1000) / 1000.0f - 0.5f;
        const float amplitude = cell <= 4 ? 14.0f : cell <= 16 ? 22.0f : 40.0f;
        auto at = [&](int i, int j) { return knots[static_cast<std::size_t>((j % lattice) * lattice + i % lattice)]; };
        for (int y = 0; y < tile; ++y)
            for (int x = 0; x < tile; ++x) {
                const int kx = x / cell, ky = y / cell;
                const float fx = static_cast<float>(x % cell) / static_cast<float>(cell), fy = static_cast<float>(y % cell) / static_cast<float>(cell);
                const float top = at(kx, ky) * (1 - fx) + at(kx + 1, ky) * fx, bottom = at(kx, ky + 1) * (1 - fx) + at(kx + 1, ky + 1) * fx;
                texture[static_cast<std::size_t>(y) * tile + x] += amplitude * (top * (1 - fy) + bottom * fy);
            }
    }
    std::string out;
    auto encoder = kit::JpegCodec::RowEncoder::start(width, height, 0.92, [&](std::string_view bytes) { out.append(bytes); });
    std::vector<std::uint32_t> row(static_cast<std::size_t>(width));
    auto channel = [](float v) { return static_cast<std::uint32_t>(std::clamp(v, 0.0f, 255.0f)); };
    for (int y = 0; y < height; ++y) {
        const float sky = 60.0f + 120.0f * static_cast<float>(y) / static_cast<float>(height);
        for (int x = 0; x < width; ++x) {
            const float t = texture[static_cast<std::size_t>(y % tile) * tile + static_cast<std::size_t>(x % tile)];
            const float grain = static_cast<float>(static_cast<int>(next() % 7) - 3);
            const float base = sky + t + 30.0f * std::sin(static_cast<float>(x) * 0.0007f) + grain;
            row[static_cast<std::size_t>(x)] = 0xFF000000u | channel(base + 20) << 16 | channel(base + t * 0.3f) << 8 | channel(base - 25 - t * 0.2f);
        }
        (void)(*encoder)->writeRow(reinterpret_cast<const std::uint8_t*>(row.data()));
    }
    (void)(*encoder)->finish();
    return out;
}

} // namespace bench
