// Painting a phone screen: a 375 × 667 window at scale 2 holding 40 labels and 20 pictures,
// the way a feed of picture cards looks. One bench paints the whole frame each iteration; the
// other swaps one card's picture and paints only what changed, as an animated picture's next
// frame is painted.

#include "Kit/Core/Clock.h"
#include "Kit/Graphics/Canvas.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Views/Renderer.h"
#include "Kit/UI/Views/Window.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

kit::ImagePtr photo(int seed)
{
    // 200 × 200 pixels of smooth colour with some texture, like a small template picture.
    kit::Bitmap b = kit::Bitmap::make(200, 200);
    for (int y = 0; y < b.height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(b.row(y));
        for (int x = 0; x < b.width; ++x) {
            int r = (x * 255 / 200 + seed * 37) & 0xFF;
            int g = (y * 255 / 200 + seed * 91) & 0xFF;
            int bl = static_cast<int>(128 + 127 * std::sin((x + y + seed) * 0.07));
            row[x] = 0xFF000000u | (r << 16) | (g << 8) | bl;
        }
    }
    return kit::Image::make(std::move(b), 2);
}

std::shared_ptr<kit::Window> makeFeed()
{
    auto window = std::make_shared<kit::Window>(kit::Rect {0, 0, 375, 667});
    window->setBackgroundColor(kit::Color::rgb255(235, 235, 235));
    const char* texts[] = {"斗图大赛第一轮", "今天你斗图了吗", "最多只能选择8张图片", "Mirel 精选", "热门表情"};
    for (int i = 0; i < 20; ++i) {
        double x = (i % 4) * 93.75, y = (i / 4) * 133;
        auto card = std::make_shared<kit::ImageView>(kit::Rect {x + 5, y + 5, 83.75, 83.75});
        card->setImage(photo(i));
        card->setContentMode(kit::ContentMode::ScaleAspectFill);
        card->setClipsToBounds(true);
        card->setCornerRadius(4);
        window->addSubview(card);
        for (int j = 0; j < 2; ++j) {
            auto label = std::make_shared<kit::Label>(kit::Rect {x + 5, y + 92 + j * 18, 83.75, 18});
            label->setText(texts[(i + j) % 5]);
            label->setFont(j == 0 ? kit::Font::boldSystem(13) : kit::Font::system(11));
            label->setTextColor(kit::Color::rgb255(50, 50, 50));
            window->addSubview(label);
        }
    }
    window->makeKeyAndVisible();
    return window;
}

void BM_RenderFeedScreen(benchmark::State& state)
{
    auto window = makeFeed();
    kit::Renderer renderer;
    renderer.renderScreen(); // the first frame shapes the labels' text once
    for (auto _ : state) {
        renderer.invalidate(); // the whole screen, not only what changed (nothing)
        const kit::Bitmap& frame = renderer.renderScreen();
        benchmark::DoNotOptimize(frame.pixels.data());
    }
    state.counters["labels"] = 40;
    state.counters["pictures"] = 20;
}

void BM_RenderOneChangedCard(benchmark::State& state)
{
    auto window = makeFeed();
    auto card = std::dynamic_pointer_cast<kit::ImageView>(window->subviews()[0]);
    const kit::ImagePtr pictures[] = {photo(100), photo(101)};
    kit::Renderer renderer;
    renderer.renderScreen();
    int i = 0;
    double pixels = 0;
    for (auto _ : state) {
        card->setImage(pictures[i++ % 2]);
        const kit::Bitmap& frame = renderer.renderScreen();
        benchmark::DoNotOptimize(frame.pixels.data());
        for (const auto& r : renderer.lastDamage())
            pixels += static_cast<double>(r.area());
    }
    state.counters["painted_pixels"] = benchmark::Counter(pixels, benchmark::Counter::kAvgIterations);
}

} // namespace

BENCHMARK(BM_RenderFeedScreen)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_RenderOneChangedCard)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
