// The still a reply's chosen photo is uploaded as (a JPEG at half quality of its first frame,
// upright), for camera photos with a camera's detail (bench::detailedCameraPhoto) of 48, 108
// and 200 megapixels, upright and turned (EXIF orientation 6): the source file's size, and the
// still's size, sides, decodes and time, made at the photo's own size whatever its bytes (as
// the composer made it before it knew the server's limit) and within the server's limit (as it
// does now: the own size when that fits, else the largest reduction that does).
#include "Kit/Graphics/FirstFrameJpeg.h"
#include "Kit/Graphics/ImageDecoder.h"
#include "Kit/Graphics/PixelBudget.h"
#include "Main/Foundation/AppConfig.h"
#include "CameraPhoto.h"
#include "Support/PictureSupport.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <tuple>

namespace {

const std::string& photo(int width, int height, bool turned)
{
    static std::map<std::tuple<int, int, bool>, std::string> made;
    auto& jpeg = made[{width, height, turned}];
    if (jpeg.empty())
        jpeg = turned ? kit::test::withExifOrientation(photo(width, height, false), 6) : bench::detailedCameraPhoto(width, height);
    return jpeg;
}

void report(benchmark::State& state, const std::string& jpeg, const std::string& still)
{
    state.counters["file_mb"] = static_cast<double>(jpeg.size()) / 1e6;
    state.counters["still_mb"] = static_cast<double>(still.size()) / 1e6;
    state.counters["decodes"] = kit::FirstFrameJpeg::decodePassesForTesting();
    auto size = kit::ImageDecoder::declaredPixelSize(still);
    state.counters["still_width"] = size ? size->width : 0;
    state.counters["still_height"] = size ? size->height : 0;
}

// At the photo's own size, whatever its bytes.
void BM_OwnSizeStill(benchmark::State& state)
{
    const std::string& jpeg = photo(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), state.range(2) != 0);
    std::string still;
    for (auto _ : state) {
        still.clear();
        auto encoded = kit::FirstFrameJpeg::encode(jpeg, 0.5, [&](std::string_view piece) { still.append(piece); }, kit::PixelBudget::shared());
        if (!encoded)
            state.SkipWithError(encoded.error().c_str());
    }
    report(state, jpeg, still);
}

// Within the largest upload the server takes.
void BM_StillWithinUploadLimit(benchmark::State& state)
{
    const std::string& jpeg = photo(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), state.range(2) != 0);
    std::string still;
    for (auto _ : state) {
        auto encoded = kit::FirstFrameJpeg::encodeWithin(jpeg, 0.5, mirel::AppConfig().maxUploadBytes, kit::PixelBudget::shared());
        if (!encoded)
            state.SkipWithError(encoded.error().c_str());
        else
            still = std::move(*encoded);
    }
    report(state, jpeg, still);
}

void photoSizes(benchmark::internal::Benchmark* b)
{
    for (int turned : {0, 1})
        for (auto [w, h] : {std::pair {8000, 6000}, std::pair {12000, 9000}, std::pair {16320, 12240}})
            b->Args({w, h, turned});
    b->Unit(benchmark::kMillisecond)->Iterations(1);
}
BENCHMARK(BM_OwnSizeStill)->Apply(photoSizes);
BENCHMARK(BM_StillWithinUploadLimit)->Apply(photoSizes);

} // namespace

BENCHMARK_MAIN();
