// Picture keys as the app makes them (PictureKey, on the worker pool's key lane) beside the cells
// around them, and the files a key refuses:
// - crafted files, keyed as a tap on the 新图 panel, a favourite or a send keys them: a few
//   megabytes of one-bit-a-block data declaring 32000 x 32000 turned a quarter (EXIF 6), refused
//   at its header; an arithmetic-coded 8000 x 8000 of a few hundred bytes, turned, within the
//   largest camera photo and keyed as one of its size is; a real turned 200-megapixel photo.
// - how long a cell's decode waits (from being handed to the pool at its priority to its picture)
//   while two turned 200-megapixel photos are keyed, one after another for as long as the keys run.
// - how long after the last caller lets go of a turned 200-megapixel key its worker is free.
// Run it on two processors (taskset -c 0,1) to see the pool as a two-core phone has it.
#include "Kit/Core/Paths.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Graphics/FirstFrameJpeg.h"
#include "Kit/Graphics/ImageDecoder.h"
#include "Kit/Graphics/PixelBudget.h"
#include "Main/Store/PictureKey.h"
#include "CameraPhoto.h"
#include "Support/PictureSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <jpeglib.h>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A home of its own: the scratch files of turned keys go in its caches.
void useBenchHome()
{
    static const bool made = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "key-lane-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            kit::Paths::setHome(pattern);
        kit::RunLoop::main();
        return true;
    }();
    (void)made;
}

struct FailOnError {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// A flat grey JPEG of width x height, written by the library itself: Huffman-coded with the
// standard tables (a few bits a block), or arithmetic-coded (next to nothing for a flat picture).
std::string flatJpeg(int width, int height, bool arithmetic)
{
    jpeg_compress_struct cinfo {};
    FailOnError err {};
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<FailOnError*>(c->err)->jump, 1); };
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(buffer);
        return {};
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    cinfo.arith_code = arithmetic ? TRUE : FALSE;
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3, 0x80);
    JSAMPROW rows[1] = {row.data()};
    while (cinfo.next_scanline < cinfo.image_height)
        jpeg_write_scanlines(&cinfo, rows, 1);
    jpeg_finish_compress(&cinfo);
    std::string out(reinterpret_cast<const char*>(buffer), size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
}

kit::PictureFile fileOf(const std::string& bytes, std::uint32_t unique)
{
    // Bytes after the picture's end make each file new to the key's memo of contents.
    std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
    copy.insert(copy.end(), reinterpret_cast<const std::uint8_t*>(&unique), reinterpret_cast<const std::uint8_t*>(&unique) + sizeof unique);
    return kit::PictureFile {std::make_shared<const std::vector<std::uint8_t>>(std::move(copy)), ""};
}

const std::string& turnedCameraPhoto200()
{
    static const std::string photo = kit::test::withExifOrientation(bench::cameraPhoto(16320, 12240), 6);
    return photo;
}

// The key as a tap makes it (PictureKey::makeAsync of the file: on the key lane, heard on the main
// loop): its time, whether one was made, and the file's size.
void BM_KeyOfFile(benchmark::State& state)
{
    useBenchHome();
    std::string file;
    switch (state.range(0)) {
    case 0: file = kit::test::withExifOrientation(flatJpeg(32000, 32000, false), 6); break;
    case 1: file = kit::test::withExifOrientation(flatJpeg(8000, 8000, true), 6); break;
    default: file = turnedCameraPhoto200(); break;
    }
    static std::uint32_t n = 0;
    bool keyed = false;
    for (auto _ : state) {
        // As the panel, a favourite or a send asks it: on the key lane, heard on the main loop.
        std::optional<std::string> key;
        const auto wait = mirel::PictureKey::makeAsync(fileOf(file, ++n), ".gif", [&](const std::string& k) { key = k; });
        kit::RunLoop::main().runUntil([&] { return key.has_value(); }, 600);
        keyed = key && !key->empty();
    }
    state.SetLabel(state.range(0) == 0 ? "crafted 32000x32000 exif 6" : state.range(0) == 1 ? "crafted arithmetic 8000x8000 exif 6" : "camera 16320x12240 exif 6");
    state.counters["file_bytes"] = static_cast<double>(file.size());
    state.counters["keyed"] = keyed;
}
BENCHMARK(BM_KeyOfFile)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);

// Two turned 200-megapixel keys asked through PictureKey::makeAsync (the lane), and meanwhile
// cells decoded one after another at the pool's high priority, each a 1000 x 1000 photo for a
// 340-pixel cell: the longest and the mean wait from a cell handed to the pool to its picture,
// how many were decoded while the keys ran, and the keys' time.
void BM_CellsWhileTwoKeysRun(benchmark::State& state)
{
    useBenchHome();
    const std::string& photo = turnedCameraPhoto200();
    const std::string cell = bench::cameraPhoto(1000, 1000);
    static std::uint32_t n = 100;
    double longestMs = 0, totalMs = 0, keysMs = 0;
    long cells = 0;
    for (auto _ : state) {
        int keysDone = 0;
        const auto start = Clock::now();
        std::vector<mirel::PictureKey::Wait> waits;
        for (int k = 0; k < 2; ++k)
            waits.push_back(mirel::PictureKey::makeAsync(fileOf(photo, ++n), ".gif", [&](const std::string&) { ++keysDone; }));
        while (keysDone < 2) {
            auto decoded = std::make_shared<std::atomic<bool>>(false);
            const auto handed = Clock::now();
            kit::dispatchGlobalAsync(kit::QueuePriority::High, [decoded, &cell] {
                benchmark::DoNotOptimize(kit::ImageDecoder::decodeForView(cell, 1.0, 340, kit::ImageDecoder::Fit::Fill));
                *decoded = true;
            });
            // The main loop turns meanwhile, hearing the keys as they end.
            kit::RunLoop::main().runUntil([&] { return decoded->load(); }, 600);
            const double waited = msSince(handed);
            if (keysDone < 2) {
                longestMs = std::max(longestMs, waited);
                totalMs += waited;
                ++cells;
            }
            kit::RunLoop::main().runPending();
        }
        keysMs = msSince(start);
        kit::waitForGlobalQueueIdle();
    }
    state.counters["workers"] = kit::globalWorkerCount();
    state.counters["keys_ms"] = keysMs;
    state.counters["cells_during_keys"] = static_cast<double>(cells) / static_cast<double>(state.iterations());
    state.counters["longest_cell_ms"] = longestMs;
    state.counters["mean_cell_ms"] = cells ? totalMs / static_cast<double>(cells) : 0;
}
BENCHMARK(BM_CellsWhileTwoKeysRun)->Unit(benchmark::kMillisecond)->Iterations(2);

// A turned 200-megapixel key asked, then let go of after `range(0)` ms: how long until its
// worker is free again, and whether anyone heard a key.
void BM_KeyLetGo(benchmark::State& state)
{
    useBenchHome();
    const std::string& photo = turnedCameraPhoto200();
    static std::uint32_t n = 1000;
    double freeMs = 0;
    bool heard = false;
    for (auto _ : state) {
        auto wait = mirel::PictureKey::makeAsync(fileOf(photo, ++n), ".gif", [&](const std::string&) { heard = true; });
        std::this_thread::sleep_for(std::chrono::milliseconds(state.range(0)));
        const auto letGo = Clock::now();
        wait.reset();
        kit::waitForGlobalQueueIdle();
        freeMs = msSince(letGo);
        kit::RunLoop::main().runPending();
    }
    state.counters["worker_free_ms"] = freeMs;
    state.counters["heard"] = heard;
}
BENCHMARK(BM_KeyLetGo)->Arg(200)->Arg(1500)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
