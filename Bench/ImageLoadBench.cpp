// 100 pictures loaded into image views by address from the sample server (in this process, on
// loopback), the way a grid fills its cells: cold (nothing cached: the network, decoding and
// storing), warm from disk (the memory store emptied, as after a memory warning or a restart) and
// warm from memory. Each pass makes 100 new views and times until the last one shows its picture.
#include "Bench/BenchSupport.h"
#include "Kit/Core/Paths.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Graphics/ImageDecoder.h"
#include "Kit/Net/HttpClient.h"
#include "Kit/Net/ImageCache.h"
#include "Kit/Net/ImageDownloader.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Server/PictureArt.h"
#include "Server/SampleServer.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

namespace {

constexpr int kPictures = 100;

struct Setup : bench::ServerHome {
    Setup()
        : ServerHome("imageload")
    {
        // The template pictures of the catalogue (400 x 400 PNG), drawn once up front so the
        // figures hold the app's side and the transfer, not the server's drawing.
        for (int i = 0; i < kPictures; ++i) {
            auto art = mirel::server::PictureArt::render("art/tpl/" + std::to_string(i + 1) + ".png");
            server.community().storePicture("bench/" + std::to_string(i) + ".png", {art->bytes, art->contentType});
            files.push_back(art->bytes);
            urls.push_back(server.pictureBase() + "bench/" + std::to_string(i) + ".png");
        }
    }
    std::vector<std::string> urls;
    std::vector<std::string> files;
};

Setup& setup()
{
    static Setup s;
    return s;
}

// Loads every address into a new view; returns when all have shown their picture.
void loadAll(const std::vector<std::string>& urls)
{
    std::vector<std::shared_ptr<kit::ImageView>> views;
    int done = 0, failed = 0;
    for (const auto& url : urls) {
        auto view = std::make_shared<kit::ImageView>(kit::Rect {0, 0, 80, 80});
        view->setImageWithUrl(url, nullptr, [&](const kit::ImageDownloadResult& r) {
            ++done;
            failed += r.succeeded() ? 0 : 1;
        });
        views.push_back(view);
    }
    kit::RunLoop::main().runUntil([&] { return done == static_cast<int>(urls.size()); }, 60);
    if (failed)
        std::fprintf(stderr, "%d of %zu loads failed\n", failed, urls.size());
}

void BM_Load100Cold(benchmark::State& state)
{
    auto& s = setup();
    auto& cache = kit::ImageCache::shared();
    for (auto _ : state) {
        state.PauseTiming();
        cache.waitForDiskWritesForTesting();
        cache.clearMemory();
        cache.clearDisk();
        cache.waitForDiskWritesForTesting();
        state.ResumeTiming();
        loadAll(s.urls);
    }
}
BENCHMARK(BM_Load100Cold)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_Load100WarmFromDisk(benchmark::State& state)
{
    auto& s = setup();
    auto& cache = kit::ImageCache::shared();
    loadAll(s.urls);
    cache.waitForDiskWritesForTesting();
    for (auto _ : state) {
        state.PauseTiming();
        cache.clearMemory();
        state.ResumeTiming();
        loadAll(s.urls);
    }
}
BENCHMARK(BM_Load100WarmFromDisk)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_Load100WarmFromMemory(benchmark::State& state)
{
    auto& s = setup();
    loadAll(s.urls);
    for (auto _ : state)
        loadAll(s.urls);
}
BENCHMARK(BM_Load100WarmFromMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// For comparison: decoding the same 100 files one after the other on one thread.
void BM_Decode100OnOneThread(benchmark::State& state)
{
    auto& s = setup();
    kit::DecodeOptions options;
    options.scale = 2;
    for (auto _ : state) {
        for (const auto& file : s.files)
            benchmark::DoNotOptimize(kit::ImageDecoder::decode(file, options));
    }
}
BENCHMARK(BM_Decode100OnOneThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The same decoding with every picture kept until the last is done, as the views keep theirs:
// each picture then needs fresh memory (640 KB) instead of the pages the one before freed; on one
// thread, and spread over the worker pool as the loads spread it.
void decodeKept(benchmark::State& state, bool pool)
{
    auto& s = setup();
    kit::DecodeOptions options;
    options.scale = 2;
    for (auto _ : state) {
        std::vector<kit::ImagePtr> kept(s.files.size());
        auto one = [&](std::size_t i) {
            auto image = kit::ImageDecoder::decode(s.files[i], options);
            kept[i] = image ? *image : nullptr;
        };
        if (pool)
            kit::concurrentPerform(s.files.size(), one);
        else
            for (std::size_t i = 0; i < s.files.size(); ++i)
                one(i);
        benchmark::DoNotOptimize(kept.data());
        state.PauseTiming();
        kept.clear();
        state.ResumeTiming();
    }
}
void BM_Decode100KeptOnOneThread(benchmark::State& state) { decodeKept(state, false); }
void BM_Decode100KeptOnTheWorkers(benchmark::State& state) { decodeKept(state, true); }
BENCHMARK(BM_Decode100KeptOnOneThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Decode100KeptOnTheWorkers)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

BENCHMARK_MAIN();
