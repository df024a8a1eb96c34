// The picture key of a 1000 x 1000 picture: a JPEG encoding at quality 1.0, its hexadecimal text
// and an MD5 over that, on the calling thread.
#include "Main/Store/PictureKey.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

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

} // namespace

BENCHMARK_MAIN();
