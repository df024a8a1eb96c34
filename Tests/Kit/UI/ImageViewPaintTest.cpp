#include "Kit/Core/Clock.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Graphics/Canvas.h"
#include "Kit/Testing/Snapshot.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Views/Renderer.h"
#include "Kit/UI/Views/Window.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace kit;
using driver::colorsNear;
using driver::pixelAt;

namespace {

// A picture of four coloured quadrants, `side` pixels square, at scale 1.
ImagePtr quadrants(int side, Color a, Color b, Color c, Color d)
{
    return Canvas::makeImage({static_cast<double>(side), static_cast<double>(side)}, 1, [&](Canvas& canvas) {
        const double h = side / 2.0;
        canvas.fillRect({0, 0, h, h}, a);
        canvas.fillRect({h, 0, h, h}, b);
        canvas.fillRect({0, h, h, h}, c);
        canvas.fillRect({h, h, h, h}, d);
    });
}

ImagePtr plain(int side, Color colour) { return quadrants(side, colour, colour, colour, colour); }

// The largest difference of any channel between the screen's pixels under `frame` and the
// picture painted straight into a canvas of that size.
double largestDifference(const Image& screen, const Image& picture, const Rect& frame)
{
    auto reference = Canvas::makeImage(frame.size, screen.scale(), [&](Canvas& canvas) { canvas.drawImage(picture, {{0, 0}, frame.size}); });
    double worst = 0;
    for (double y = 0.25; y < frame.height(); y += 0.5) {
        for (double x = 0.25; x < frame.width(); x += 0.5) {
            const Color s = pixelAt(screen, {frame.x() + x, frame.y() + y}), r = pixelAt(*reference, {x, y});
            worst = std::max({worst, std::fabs(s.r - r.r), std::fabs(s.g - r.g), std::fabs(s.b - r.b)});
        }
    }
    return worst;
}

} // namespace

class ImageViewPaintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_shared<Window>();
        window->setBackgroundColor(Color::white());
        view = std::make_shared<ImageView>(Rect {20, 40, 100, 100});
        window->addSubview(view);
        window->makeKeyAndVisible();
    }
    test::TemporaryHome home;
    Renderer renderer;
    std::shared_ptr<Window> window;
    std::shared_ptr<ImageView> view;
};

// A picture far larger than its view is painted from a copy at the view's pixels after the
// first paint: every paint looks like the picture scaled straight onto the screen.
TEST_F(ImageViewPaintTest, ALargePictureLooksTheSameAtEveryPaint)
{
    auto picture = quadrants(600, Color::red(), Color::green(), Color::blue(), Color::black());
    view->setImage(picture);
    for (int paint = 0; paint < 3; ++paint) {
        auto screen = renderer.screenImage();
        EXPECT_LT(largestDifference(*screen, *picture, view->frame()), 0.05) << "paint " << paint;
        EXPECT_TRUE(colorsNear(pixelAt(*screen, {45, 65}), Color::red())) << paint;
        EXPECT_TRUE(colorsNear(pixelAt(*screen, {95, 115}), Color::black())) << paint;
    }
    // A new size, then the same size again: still the whole picture in the new frame.
    view->setFrame({20, 40, 60, 80});
    for (int paint = 0; paint < 2; ++paint) {
        auto screen = renderer.screenImage();
        EXPECT_LT(largestDifference(*screen, *picture, view->frame()), 0.05) << "resized, paint " << paint;
        EXPECT_TRUE(colorsNear(pixelAt(*screen, {100, 60}), Color::white())) << "nothing left of the larger frame";
    }
}

// A reused view never shows the copy of the picture it held before, nor of an earlier
// highlighted picture.
TEST_F(ImageViewPaintTest, ANewPictureShowsAtOnce)
{
    view->setImage(plain(400, Color::red()));
    renderer.screenImage();
    renderer.screenImage();
    view->setImage(plain(400, Color::blue()));
    EXPECT_TRUE(colorsNear(pixelAt(*renderer.screenImage(), {70, 90}), Color::blue()));
    view->setHighlightedImage(plain(400, Color::green()));
    view->setHighlighted(true);
    renderer.screenImage();
    EXPECT_TRUE(colorsNear(pixelAt(*renderer.screenImage(), {70, 90}), Color::green()));
    view->setHighlightedImage(plain(400, Color::black()));
    EXPECT_TRUE(colorsNear(pixelAt(*renderer.screenImage(), {70, 90}), Color::black()));
    view->setHighlighted(false);
    EXPECT_TRUE(colorsNear(pixelAt(*renderer.screenImage(), {70, 90}), Color::blue()));
}

// An animated picture shows each of its frames, over several loops.
TEST_F(ImageViewPaintTest, EveryFrameOfAnAnimationShowsItsOwnPixels)
{
    Clock::useManual();
    auto red = plain(400, Color::red()), blue = plain(400, Color::blue());
    view->setImage(Image::makeAnimated({red->bitmap(), blue->bitmap()}, {0.1, 0.1}));
    for (int step = 0; step < 6; ++step) {
        const Color expected = step % 2 ? Color::blue() : Color::red();
        EXPECT_TRUE(colorsNear(pixelAt(*renderer.screenImage(), {70, 90}), expected)) << "step " << step;
        RunLoop::main().advance(0.1);
    }
    Clock::useReal();
}
