// The picture key of a 1000 x 1000 picture: a JPEG encoding at quality 1.0, its hexadecimal text
// and an MD5 over that, on the calling thread. And the key of a JPEG file (1000 x 1000, a
// 24-megapixel photo of 6000 x 4000 and a 48-megapixel one of 8000 x 6000, stored upright or on
// their side with an EXIF turn), its first frame decoded and encoded as the app keys a file: the
// time, the times the file was decoded, and the most it charged to the pixel budget. A turned
// photo's key is also made with bands of 16 MiB, as keys were made before a turned photo was
// gathered whole when the budget holds it.
#include "Kit/Graphics/FirstFrameJpeg.h"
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
// so no bitmap of the whole is ever made; with an EXIF turn (orientation 6, a phone held upright)
// when `turned`.
std::string photoJpeg(int width, int height, bool turned = false)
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
    if (!turned)
        return out;
    // APP1: "Exif", a big-endian TIFF header and one IFD entry, Orientation (0x0112, SHORT) = 6.
    const std::string exif("Exif\0\0MM\0\x2A\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x06\0\0\0\0\0\0", 32);
    const std::size_t length = exif.size() + 2;
    return out.substr(0, 2) + std::string {'\xFF', '\xE1', static_cast<char>(length >> 8), static_cast<char>(length & 0xFF)} + exif + out.substr(2);
}

void BM_StreamedFileKey(benchmark::State& state)
{
    const std::string jpeg = photoJpeg(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), state.range(2) != 0);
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
    state.counters["decodes"] = kit::FirstFrameJpeg::decodePassesForTesting();
}
BENCHMARK(BM_StreamedFileKey)
    ->Args({1000, 1000, 0})
    ->Args({6000, 4000, 0})
    ->Args({6000, 4000, 1})
    ->Args({8000, 6000, 0})
    ->Args({8000, 6000, 1})
    ->Unit(benchmark::kMillisecond);

// What a file's key costs beside its digest, the first frame decoded and encoded, with bands of at
// most `range(2)` MiB (0: as the budget allows, what keys are made with; 16: as before).
void BM_TurnedPhotoKeyEncoding(benchmark::State& state)
{
    const std::string jpeg = photoJpeg(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), true);
    const std::size_t band = static_cast<std::size_t>(state.range(2)) << 20;
    auto& budget = kit::PixelBudget::shared();
    budget.resetPeak();
    for (auto _ : state) {
        std::size_t bytes = 0;
        auto made = kit::FirstFrameJpeg::encode(jpeg, 1.0, [&](std::string_view piece) { bytes += piece.size(); }, budget, {}, band);
        benchmark::DoNotOptimize(made);
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["budget_peak_mib"] = static_cast<double>(budget.peak()) / (1 << 20);
    state.counters["decodes"] = kit::FirstFrameJpeg::decodePassesForTesting();
}
BENCHMARK(BM_TurnedPhotoKeyEncoding)->Args({6000, 4000, 16})->Args({6000, 4000, 0})->Args({8000, 6000, 16})->Args({8000, 6000, 0})->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
