#include "Kit/Core/Clock.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Graphics/Canvas.h"
#include "Kit/UI/Controls/ActivityIndicator.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Views/Renderer.h"
#include "Kit/UI/Views/Screen.h"
#include "Kit/UI/Views/View.h"
#include "Kit/UI/Views/ViewAnimation.h"
#include "Kit/UI/Views/Window.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

using namespace kit;

namespace {

// The first row and column where two pictures of the same size differ, or none.
std::string firstDifference(const Bitmap& a, const Bitmap& b)
{
    if (a.width != b.width || a.height != b.height)
        return "sizes differ";
    for (int y = 0; y < a.height; ++y) {
        const auto* ra = reinterpret_cast<const std::uint32_t*>(a.pixels.data() + static_cast<std::size_t>(y) * a.stride);
        const auto* rb = reinterpret_cast<const std::uint32_t*>(b.pixels.data() + static_cast<std::size_t>(y) * b.stride);
        for (int x = 0; x < a.width; ++x)
            if (ra[x] != rb[x])
                return "pixel " + std::to_string(x) + "," + std::to_string(y);
    }
    return {};
}

// The smallest pixel rectangle holding all the damage, and the damaged pixels' count.
PixelRect damageBox(const std::vector<PixelRect>& damage, long long& pixels)
{
    pixels = 0;
    if (damage.empty())
        return {};
    int x0 = damage[0].x, y0 = damage[0].y, x1 = x0, y1 = y0;
    for (auto& r : damage) {
        pixels += r.area();
        x0 = std::min(x0, r.x);
        y0 = std::min(y0, r.y);
        x1 = std::max(x1, r.x + r.width);
        y1 = std::max(y1, r.y + r.height);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

bool covers(const PixelRect& outer, const Rect& points, double scale)
{
    return outer.x <= std::floor(points.minX() * scale) && outer.y <= std::floor(points.minY() * scale)
        && outer.x + outer.width >= std::ceil(points.maxX() * scale) && outer.y + outer.height >= std::ceil(points.maxY() * scale);
}

// A GIF-like picture of `count` frames, each its own grey, `delay` seconds each, looping.
ImagePtr greyFrames(int count, double delay)
{
    std::vector<Bitmap> frames;
    for (int i = 0; i < count; ++i) {
        auto frame = Canvas::makeImage({8, 8}, 1, [&](Canvas& c) { c.fill(Color::rgb255(20 * i, 20 * i, 20 * i)); });
        frames.push_back(frame->bitmap());
    }
    return Image::makeAnimated(frames, std::vector<double>(static_cast<std::size_t>(count), delay), 0);
}

} // namespace

class RendererDamageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::useManual();
        window = std::make_shared<Window>();
        window->setBackgroundColor(Color::white());
        window->makeKeyAndVisible();
    }
    void TearDown() override { Clock::useReal(); }

    test::TemporaryHome home;
    std::shared_ptr<Window> window;
};

// One screen of views of every kind the renderer composes (a faded group, a clipped corner
// view with a border and shadow, a turned view, text, a picture); each change below is painted
// by a renderer that painted the screen before, and must give the pixels a full paint gives,
// while painting no more than the change's own area.
TEST_F(RendererDamageTest, AChangePaintsOnlyItsAreaAndLooksLikeAFullPaint)
{
    const double scale = 2;
    auto group = std::make_shared<View>(Rect {10, 60, 200, 120});
    group->setAlpha(0.6);
    group->setBackgroundColor(Color::blue());
    window->addSubview(group);
    auto inGroup = std::make_shared<View>(Rect {20, 20, 40, 30});
    inGroup->setBackgroundColor(Color::red());
    group->addSubview(inGroup);
    auto card = std::make_shared<View>(Rect {220, 60, 120, 100});
    card->setBackgroundColor(Color::green());
    card->setCornerRadius(12);
    card->setClipsToBounds(true);
    card->setBorderWidth(3);
    card->setBorderColor(Color::black());
    window->addSubview(card);
    auto shadowed = std::make_shared<View>(Rect {40, 260, 80, 60});
    shadowed->setBackgroundColor(Color::white());
    shadowed->setShadow(Color::black(), 0.5, {0, 3}, 4);
    window->addSubview(shadowed);
    auto turned = std::make_shared<View>(Rect {200, 260, 60, 60});
    turned->setBackgroundColor(Color::red());
    turned->setTransform(AffineTransform::rotation(0.3));
    window->addSubview(turned);
    auto label = std::make_shared<Label>(Rect {20, 400, 200, 30});
    label->setText("damage");
    window->addSubview(label);
    auto small = std::make_shared<View>(Rect {300, 500, 20, 20});
    small->setBackgroundColor(Color::red());
    window->addSubview(small);
    auto picture = std::make_shared<ImageView>(greyFrames(2, 0.5));
    picture->setFrame({40, 500, 40, 40});
    window->addSubview(picture);
    auto across = std::make_shared<View>(Rect {180, 100, 60, 40}); // over the group and the card
    across->setBackgroundColor(Color::black());
    window->addSubview(across);

    struct Case {
        const char* what;
        std::function<void()> change;
        Rect expected; // in points: the damage must hold it and be not much more
    };
    const Case cases[] = {
        {"a colour", [&] { small->setBackgroundColor(Color::blue()); }, {300, 500, 20, 20}},
        {"a move", [&] { small->setFrame({330, 520, 20, 20}); }, {300, 500, 50, 40}},
        {"a view in a faded group", [&] { inGroup->setBackgroundColor(Color::green()); }, {30, 80, 40, 30}},
        {"a faded group's own alpha", [&] { group->setAlpha(0.3); }, {10, 60, 200, 120}},
        {"text", [&] { label->setText("changed"); }, {20, 400, 200, 30}},
        {"a clipped view", [&] { card->setBackgroundColor(Color::red()); }, {220, 60, 120, 100}},
        {"a shadow's view hidden", [&] { shadowed->setHidden(true); }, {36, 259, 88, 68}},
        {"a turn", [&] { turned->setTransform(AffineTransform::rotation(-0.5)); }, turned->frame()},
        {"a view going", [&] { small->removeFromSuperview(); }, {330, 520, 20, 20}},
        {"a view coming", [&] { window->addSubview(small); }, {330, 520, 20, 20}},
        {"an order", [&] { window->sendSubviewToBack(across.get()); }, {180, 100, 60, 40}},
        {"a picture's next frame", [&] { RunLoop::main().advance(0.5); }, {40, 500, 40, 40}},
    };
    Renderer renderer;
    renderer.renderScreen(scale);
    EXPECT_TRUE(renderer.lastPaintWasFull());
    const long long screenPixels = static_cast<long long>(renderer.renderScreen(scale).width) * renderer.renderScreen(scale).height;
    EXPECT_TRUE(renderer.lastDamage().empty()) << "nothing changed, nothing painted";
    for (const auto& c : cases) {
        c.change();
        const Bitmap& painted = renderer.renderScreen(scale);
        long long pixels = 0;
        PixelRect box = damageBox(renderer.lastDamage(), pixels);
        EXPECT_FALSE(renderer.lastPaintWasFull()) << c.what;
        EXPECT_TRUE(covers(box, c.expected, scale)) << c.what;
        // The change's own pixels, give or take the edges of what it touched.
        const double own = (c.expected.width() * scale + 8) * (c.expected.height() * scale + 8);
        EXPECT_LE(pixels, own * 1.5 + 64 * 64) << c.what << [&] {
            std::string all;
            for (auto& r : renderer.lastDamage())
                all += " " + std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" + std::to_string(r.height);
            return all;
        }();
        EXPECT_LT(pixels, screenPixels / 10) << c.what;
        Renderer full;
        EXPECT_EQ(firstDifference(painted, full.renderScreen(scale)), "") << c.what;
    }
}

// A view moved by an animation, and the whole screen changed by something that is no view's.
TEST_F(RendererDamageTest, AnimationsArePaintedFrameByFrameAndScreenWideChangesPaintEverything)
{
    auto mover = std::make_shared<View>(Rect {0, 100, 50, 50});
    mover->setBackgroundColor(Color::red());
    window->addSubview(mover);
    Renderer renderer;
    renderer.renderScreen();
    View::AnimationOptions linear;
    linear.curve = AnimationCurve::Linear;
    View::animate(1, linear, [&] { mover->setLeft(300); });
    for (int step = 0; step < 4; ++step) {
        RunLoop::main().advance(0.3);
        const Bitmap& painted = renderer.renderScreen();
        EXPECT_FALSE(renderer.lastDamage().empty()) << step;
        EXPECT_FALSE(renderer.lastPaintWasFull()) << step;
        Renderer full;
        EXPECT_EQ(firstDifference(painted, full.renderScreen()), "") << step;
    }
    Renderer::setNeedsDisplay();
    renderer.renderScreen();
    EXPECT_TRUE(renderer.lastPaintWasFull());
}

// Views that change by themselves (a 10-frame picture at 100 ms a frame, a spinner's twelve
// spokes a second), driven as the window's host drives them: a paint only when a view changed or
// the renderer's next frame is due. On screen each is painted at its own rate, each paint only
// its own area; hidden, scrolled out of its clipping parent, in a window not shown or in no
// window, it asks for nothing. Neither ever makes the host paint at the display's rate.
TEST_F(RendererDamageTest, AMovingViewIsPaintedAtItsOwnRateAndOnlyOnScreen)
{
    struct Moving {
        const char* what;
        std::function<std::shared_ptr<View>()> make;
        int perSecond;
    };
    const Moving movers[] = {
        {"an animated picture", [] { return std::make_shared<ImageView>(greyFrames(10, 0.1)); }, 10},
        {"a spinner",
            [] {
                auto spinner = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::Gray);
                spinner->startAnimating();
                return spinner;
            },
            12},
    };
    for (const auto& mover : movers) {
        SCOPED_TRACE(mover.what);
        auto clipper = std::make_shared<View>(Rect {0, 100, 375, 200});
        clipper->setClipsToBounds(true);
        window->addSubview(clipper);
        auto moving = mover.make();
        moving->setFrame({50, 50, 40, 40});
        clipper->addSubview(moving);
        Renderer renderer;
        renderer.renderScreen();

        // One simulated second at the display's 60 frames a second; the frames painted.
        auto paintsInASecond = [&] {
            int painted = 0;
            std::uint64_t seen = Renderer::displayGeneration();
            for (int tick = 0; tick < 60; ++tick) {
                RunLoop::main().advance(1.0 / 60);
                EXPECT_FALSE(ViewAnimation::hasActiveAnimations());
                if (Renderer::displayGeneration() == seen && Clock::now() < renderer.nextFrameTime())
                    continue;
                seen = Renderer::displayGeneration();
                renderer.renderScreen();
                if (!renderer.lastDamage().empty()) {
                    ++painted;
                    long long pixels = 0;
                    PixelRect box = damageBox(renderer.lastDamage(), pixels);
                    EXPECT_TRUE(covers(box, {50, 150, 40, 40}, Screen::main().scale()));
                    EXPECT_LE(box.width, static_cast<int>(40 * Screen::main().scale()) + 4);
                }
            }
            return painted;
        };
        EXPECT_NEAR(paintsInASecond(), mover.perSecond, 1);
        EXPECT_NEAR(paintsInASecond(), mover.perSecond, 1);

        const std::pair<const char*, std::function<void(bool)>> away[] = {
            {"hidden", [&](bool gone) { moving->setHidden(gone); }},
            {"scrolled out of its clipping parent", [&](bool gone) { clipper->setBounds({{0, gone ? 400.0 : 0.0}, {375, 200}}); }},
            {"in a window not shown", [&](bool gone) { window->setHidden(gone); }},
            {"in no window", [&](bool gone) { gone ? moving->removeFromSuperview() : clipper->addSubview(moving); }},
        };
        for (const auto& [where, put] : away) {
            put(true);
            renderer.renderScreen();
            EXPECT_TRUE(std::isinf(renderer.nextFrameTime())) << where;
            EXPECT_EQ(paintsInASecond(), 0) << where;
            put(false);
            renderer.renderScreen();
            EXPECT_NEAR(paintsInASecond(), mover.perSecond, 1) << where << ", back";
        }
        clipper->removeFromSuperview();
    }
}
