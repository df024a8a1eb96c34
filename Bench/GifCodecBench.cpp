// Decoding a 100-frame animated GIF (full frames composed), and encoding a 40-frame one with
// palettes and frame-difference optimisation.
#include "Kit/Graphics/GifDecoder.h"
#include "Kit/Graphics/GifEncoder.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

namespace {

// A detailed still background with a bouncing block, as a typical reaction GIF changes little
// from frame to frame.
std::vector<kit::Bitmap> frames(int count, int width, int height)
{
    kit::Bitmap background = kit::Bitmap::make(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint32_t r = static_cast<std::uint32_t>(x * 255 / width), g = static_cast<std::uint32_t>(y * 255 / height);
            std::uint32_t b = static_cast<std::uint32_t>(128 + 100 * std::sin((x ^ y) * 0.05));
            std::uint32_t v = 0xFF000000u | r << 16 | g << 8 | b;
            std::memcpy(background.row(y) + x * 4, &v, 4);
        }
    std::vector<kit::Bitmap> out;
    for (int t = 0; t < count; ++t) {
        kit::Bitmap f = background;
        const int bx = static_cast<int>((width - 40) * (0.5 + 0.5 * std::sin(t * 0.3))), by = static_cast<int>((height - 40) * (0.5 + 0.5 * std::cos(t * 0.2)));
        for (int y = by; y < by + 40; ++y)
            for (int x = bx; x < bx + 40; ++x) {
                std::uint32_t v = 0xFFFFFF00u - static_cast<std::uint32_t>(t);
                std::memcpy(f.row(y) + x * 4, &v, 4);
            }
        out.push_back(std::move(f));
    }
    return out;
}

void BM_GifDecode100Frames(benchmark::State& state)
{
    const auto gif = *kit::GifEncoder::encode(frames(100, 240, 240), std::vector<double>(100, 0.05), 0);
    for (auto _ : state) {
        auto image = kit::GifDecoder::decode(gif);
        benchmark::DoNotOptimize(image);
    }
    state.counters["bytes"] = static_cast<double>(gif.size());
}
BENCHMARK(BM_GifDecode100Frames)->Unit(benchmark::kMillisecond);

void BM_GifEncode40Frames(benchmark::State& state)
{
    const auto input = frames(40, 240, 240);
    size_t size = 0;
    for (auto _ : state) {
        auto gif = kit::GifEncoder::encode(input, std::vector<double>(40, 0.1), 0);
        size = gif->size();
        benchmark::DoNotOptimize(gif);
    }
    state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_GifEncode40Frames)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
