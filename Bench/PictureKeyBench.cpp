// The picture key of a 1000 x 1000 picture: a JPEG encoding at quality 1.0, its hexadecimal text
// and an MD5 over that, on the calling thread. And the key of a JPEG file (1000 x 1000, a
// 24-megapixel photo of 6000 x 4000 and a 48-megapixel one of 8000 x 6000, stored upright or on
// their side with an EXIF turn), its first frame decoded and encoded as the app keys a file: the
// time, the times the file was decoded, and the most it charged to the pixel budget. Progressive
// photos (a 56-megapixel 9312 x 6000 at 4:2:0, whose coefficients take the whole budget, a
// 6000 x 4000 at 4:4:4 and an 8000 x 6000 at 4:2:0) keyed upright and turned (orientation 6):
// time, decodes, whether the rows were set aside in a scratch file, and the budget's peak. And
// how long a cell's decode (8 MiB asked of the budget on another thread, a 1000 x 1000 photo
// decoded for a cell) waits while the 56-megapixel turned photo's key is made. And the key of a
// camera photo with a camera's detail (48, 108 and 200 megapixels) stored upright, turned half
// (EXIF 3) and turned a quarter (EXIF 6), whose turned rows do not fit the budget and go through a
// scratch file.
#include "Kit/Graphics/FirstFrameJpeg.h"
#include "Kit/Graphics/ImageDecoder.h"
#include "Kit/Graphics/JpegCodec.h"
#include "Kit/Graphics/PixelBudget.h"
#include "Main/Store/PictureKey.h"
#include "CameraPhoto.h"
#include "Support/PictureSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <tuple>
#include <utility>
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

// A progressive JPEG of `width` x `height` (noise over gradients, as a camera's) at quality 0.9,
// chroma at 4:2:0 or whole (4:4:4), with EXIF orientation `orientation`; made once per size.
const std::string& progressivePhoto(int width, int height, bool fullChroma, int orientation)
{
    static std::map<std::tuple<int, int, bool, int>, std::string> made;
    auto& file = made[{width, height, fullChroma, orientation}];
    if (!file.empty())
        return file;
    kit::Bitmap bitmap = kit::Bitmap::make(width, height);
    std::uint32_t seed = 11;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(bitmap.row(y));
        for (int x = 0; x < width; ++x) {
            seed = seed * 1103515245u + 12345u;
            const int n = static_cast<int>(seed >> 29);
            const auto r = static_cast<std::uint32_t>(std::min(255, x * 200 / width + n)), g = static_cast<std::uint32_t>(std::min(255, y * 200 / height + n));
            row[x] = 0xFF000000u | r << 16 | g << 8 | static_cast<std::uint32_t>(128 + 100 * std::sin((x + y) * 0.01));
        }
    }
    file = kit::test::withExifOrientation(kit::test::progressiveJpeg(bitmap, 90, fullChroma), orientation);
    return file;
}

// A key made on a worker thread of its own, as keys are made, and what the last one did: the
// file decoded how many times, its rows set aside in a scratch file or not, the budget's peak;
// and the worker's processor time a key, in user space and in the system (a scratch file's
// reads and writes; not the kernel's own writing back of its pages, on threads of its own), which
// a loaded machine changes less than the time by the clock.
struct KeyOnWorker {
    int decodes = 0;
    bool setAside = false;
    std::size_t peak = 0;
    double userSeconds = 0, systemSeconds = 0;
    int keys = 0;

    // `make` returns why it made no key, or nothing.
    template <typename Make>
    void run(benchmark::State& state, kit::PixelBudget& budget, Make make)
    {
        std::thread worker([&] {
            budget.resetPeak();
            if (const std::string failure = make(); !failure.empty())
                state.SkipWithError(failure.c_str());
            decodes = kit::FirstFrameJpeg::decodePassesForTesting();
            setAside = kit::FirstFrameJpeg::rowsSetAsideForTesting();
            peak = budget.peak();
            rusage used {};
            ::getrusage(RUSAGE_THREAD, &used);
            userSeconds += static_cast<double>(used.ru_utime.tv_sec) + static_cast<double>(used.ru_utime.tv_usec) / 1e6;
            systemSeconds += static_cast<double>(used.ru_stime.tv_sec) + static_cast<double>(used.ru_stime.tv_usec) / 1e6;
            ++keys;
        });
        worker.join();
    }

    void report(benchmark::State& state, std::size_t fileBytes) const
    {
        state.counters["file_mb"] = static_cast<double>(fileBytes) / 1e6;
        state.counters["decodes"] = decodes;
        state.counters["set_aside"] = setAside;
        state.counters["budget_peak_mib"] = static_cast<double>(peak) / (1 << 20);
        state.counters["worker_user_ms"] = keys ? userSeconds * 1e3 / keys : 0;
        state.counters["worker_system_ms"] = keys ? systemSeconds * 1e3 / keys : 0;
    }
};

// A progressive photo's key as the app makes it (its first frame decoded and encoded at quality
// 1.0), on a worker thread of its own, as keys are made.
void BM_ProgressivePhotoKey(benchmark::State& state)
{
    const std::string& jpeg = progressivePhoto(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), state.range(2) != 0, static_cast<int>(state.range(3)));
    auto& budget = kit::PixelBudget::shared();
    KeyOnWorker key;
    for (auto _ : state)
        key.run(state, budget, [&] {
            std::size_t bytes = 0;
            auto made = kit::FirstFrameJpeg::encode(jpeg, 1.0, [&](std::string_view piece) { bytes += piece.size(); }, budget);
            return made ? std::string() : made.error();
        });
    key.report(state, jpeg.size());
}
BENCHMARK(BM_ProgressivePhotoKey)
    ->Args({9312, 6000, 0, 1})
    ->Args({9312, 6000, 0, 6})
    ->Args({6000, 4000, 1, 1})
    ->Args({6000, 4000, 1, 6})
    ->Args({8000, 6000, 0, 1})
    ->Args({8000, 6000, 0, 6})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// While the 56-megapixel progressive photo, upright or turned by EXIF (orientation 6), is keyed on
// one worker, another worker decodes cells one after another: each asks the budget for 8 MiB
// first, then decodes a 1000 x 1000 photo for a 340-pixel cell. The longest a cell waited for the
// budget, the cells decoded meanwhile, the key's time and how long it took to its first bytes
// (for a turned photo, its decode: the coefficients are given back there).
void BM_CellWaitWhileTurnedPhotoIsKeyed(benchmark::State& state)
{
    const std::string& jpeg = progressivePhoto(9312, 6000, false, static_cast<int>(state.range(0)));
    const std::string cell = bench::cameraPhoto(1000, 1000);
    auto& budget = kit::PixelBudget::shared();
    double longestWaitMs = 0, keyMs = 0, firstBytesMs = 0;
    long cellsDecoded = 0;
    for (auto _ : state) {
        std::atomic<bool> keyDone {false};
        const auto start = std::chrono::steady_clock::now();
        std::thread key([&] {
            bool first = true;
            (void)kit::FirstFrameJpeg::encode(jpeg, 1.0, [&](std::string_view) {
                if (std::exchange(first, false))
                    firstBytesMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            }, budget);
            keyMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            keyDone = true;
        });
        std::thread cellWorker([&] {
            while (!keyDone) {
                const auto asked = std::chrono::steady_clock::now();
                {
                    auto charge = budget.acquire(std::size_t {8} << 20);
                    longestWaitMs = std::max(longestWaitMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - asked).count());
                }
                benchmark::DoNotOptimize(kit::ImageDecoder::decodeForView(cell, 1.0, 340, kit::ImageDecoder::Fit::Fill));
                ++cellsDecoded;
            }
        });
        key.join();
        cellWorker.join();
    }
    state.counters["key_ms"] = keyMs;
    state.counters["first_bytes_ms"] = firstBytesMs;
    state.counters["longest_cell_wait_ms"] = longestWaitMs;
    state.counters["cells_decoded"] = static_cast<double>(cellsDecoded) / static_cast<double>(state.iterations());
}
// A camera photo with a camera's detail (bench::detailedCameraPhoto) of `width` x `height`, with
// EXIF `orientation`, keyed as the app keys a file (its first frame encoded at quality 1.0, the
// hexadecimal text digested) on a worker thread of its own: the time, the decodes, whether its
// rows were set aside in a scratch file and the budget's peak. Made once per size.
void BM_CameraPhotoKey(benchmark::State& state)
{
    static std::map<std::pair<int, int>, std::string> made;
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1)), orientation = static_cast<int>(state.range(2));
    std::string& upright = made[{width, height}];
    if (upright.empty())
        upright = bench::detailedCameraPhoto(width, height);
    const std::string jpeg = orientation == 1 ? upright : kit::test::withExifOrientation(upright, orientation);
    auto& budget = kit::PixelBudget::shared();
    static std::uint32_t n = 0; // every file new to the key's memo of contents
    KeyOnWorker key;
    for (auto _ : state) {
        std::string bytes = jpeg;
        ++n;
        bytes.append(reinterpret_cast<const char*>(&n), sizeof n);
        const kit::PictureFile file {std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end()), ""};
        key.run(state, budget, [&] { return mirel::PictureKey::make(file, ".jpg").empty() ? std::string("no key") : std::string(); });
    }
    key.report(state, jpeg.size());
}
BENCHMARK(BM_CameraPhotoKey)
    ->ArgNames({"width", "height", "exif"})
    ->ArgsProduct({{8000}, {6000}, {1, 3, 6}})
    ->ArgsProduct({{12000}, {9000}, {1, 3, 6}})
    ->ArgsProduct({{16320}, {12240}, {1, 3, 6}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

BENCHMARK(BM_CellWaitWhileTurnedPhotoIsKeyed)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
