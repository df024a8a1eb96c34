// The picture key of a 1000 x 1000 picture: a JPEG encoding at quality 1.0, its hexadecimal text
// and an MD5 over that, on the calling thread. And the key of a JPEG file (1000 x 1000, and a
// 24-megapixel photo of 6000 x 4000), its first frame decoded and encoded a band of rows at a
// time as the app keys a file: the time, and the most it charged to the pixel budget.
#include "Kit/Graphics/JpegCodec.h"
#include "Kit/Graphics/PixelBudget.h"
#include "Main/Store/PictureKey.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

kit::ImagePtr photoLike(int size)
{
    kit::Bitmap b = kit::Bitmap::make(size, size);
    std::uint32_t seed = 1;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            seed = seed * 1103515245u + 12345u;
            int n = static_cast<int>(seed >> 28);
            std::uint32_t r = static_cast<std::uint32_t>(std::min(255, x * 255 / size + n));
            std::uint32_t g = static_cast<std::uint32_t>(std::min(255, y * 255 / size + n));
            std::uint32_t bl = static_cast<std::uint32_t>(128 + 100 * std::sin((x + y) * 0.01));
            std::uint32_t v = 0xFF000000u | r << 16 | g << 8 | bl;
            std::memcpy(b.row(y) + x * 4, &v, 4);
        }
    return kit::Image::make(std::move(b));
}

void BM_PictureKey1000(benchmark::State& state)
{
    auto image = photoLike(1000);
    for (auto _ : state)
        benchmark::DoNotOptimize(mirel::PictureKey::make(image, ".gif"));
}
BENCHMARK(BM_PictureKey1000)->Unit(benchmark::kMillisecond);

// A photo-like JPEG of `width` x `height` at quality 0.9 (a camera's), made from a 1000-pixel tile
// so no bitmap of the whole is ever made.
std::string photoJpeg(int width, int height)
{
    auto tile = photoLike(1000);
    std::string out;
    auto encoder = kit::JpegCodec::RowEncoder::start(width, height, 0.9, [&](std::string_view bytes) { out.append(bytes); });
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; x += 1000)
            std::memcpy(&row[static_cast<std::size_t>(x) * 4], tile->bitmap().row(y % 1000), static_cast<std::size_t>(std::min(1000, width - x)) * 4);
        (void)(*encoder)->writeRow(row.data());
    }
    (void)(*encoder)->finish();
    return out;
}

void BM_StreamedFileKey(benchmark::State& state)
{
    const std::string jpeg = photoJpeg(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    auto& budget = kit::PixelBudget::shared();
    budget.resetPeak();
    static std::uint32_t n = 0; // across runs too: every file is new to the memo
    for (auto _ : state) {
        // Bytes after the picture's end make each file new to the key's memo of contents.
        std::string bytes = jpeg;
        ++n;
        bytes.append(reinterpret_cast<const char*>(&n), sizeof n);
        kit::PictureFile file {std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end()), ""};
        benchmark::DoNotOptimize(mirel::PictureKey::make(file, ".gif"));
    }
    state.counters["budget_peak_mib"] = static_cast<double>(budget.peak()) / (1 << 20);
}
BENCHMARK(BM_StreamedFileKey)->Args({1000, 1000})->Args({6000, 4000})->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
