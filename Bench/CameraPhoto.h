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

} // namespace bench
