#include "Kit/Graphics/Canvas.h"
#include "Kit/Graphics/PatternColor.h"
#include "Kit/Testing/Snapshot.h"
#include "Kit/UI/Views/PatternView.h"

#include <gtest/gtest.h>

using namespace kit;
using driver::colorsNear;
using driver::pixelAt;

namespace {

// A tile of 2 x 1 points at scale 2: its left point red, its right point blue.
ImagePtr redBlueTile()
{
    return Canvas::makeImage({2, 1}, 2, [](Canvas& c) {
        c.fillRect({0, 0, 1, 1}, Color::red());
        c.fillRect({1, 0, 1, 1}, Color::blue());
    });
}

} // namespace

// The tiles repeat in both directions at the picture's size in points, anchored at the origin of
// the space drawn in (not at the filled rectangle), and nothing is drawn outside the rectangle.
TEST(PatternColor, RepeatsThePictureAtItsSizeInPointsInsideTheRectangle)
{
    auto pattern = PatternColor::withPatternImage(redBlueTile());
    ASSERT_TRUE(pattern);
    auto image = Canvas::makeImage({10, 4}, 2, [&](Canvas& c) { pattern->fill(c, {1, 0, 7, 3}); });
    ASSERT_TRUE(image);
    struct Case {
        Point at;
        std::optional<Color> expected; // none: left clear
    } cases[] = {
        {{0.5, 0.5}, std::nullopt},  // left of the rectangle
        {{1.5, 0.5}, Color::blue()}, // the rectangle starts in a tile's blue half
        {{2.5, 0.5}, Color::red()},
        {{3.5, 1.5}, Color::blue()},
        {{6.5, 2.5}, Color::red()},  // third row of tiles
        {{7.5, 2.5}, Color::blue()},
        {{8.5, 0.5}, std::nullopt},  // right of it
        {{2.5, 3.5}, std::nullopt},  // below it
    };
    for (const auto& c : cases) {
        Color got = pixelAt(*image, c.at);
        if (c.expected)
            EXPECT_TRUE(colorsNear(got, *c.expected)) << c.at.x << "," << c.at.y;
        else
            EXPECT_TRUE(got.isClear()) << c.at.x << "," << c.at.y;
    }
}

TEST(PatternColor, NeedsAPictureWithPixels)
{
    EXPECT_FALSE(PatternColor::withPatternImage(nullptr));
    EXPECT_FALSE(PatternColor::withPatternImage(Image::make(Bitmap::make(0, 0))));
}

// A pattern view shows its tiles over its whole bounds, however tall it is made.
TEST(PatternColor, PatternViewFillsItsBounds)
{
    PatternView view({0, 0, 4, 1});
    view.setPattern(PatternColor::withPatternImage(redBlueTile()));
    view.setFrame({0, 0, 4, 6});
    auto image = Canvas::makeImage({4, 6}, 2, [&](Canvas& c) { view.draw(c, view.bounds()); });
    EXPECT_TRUE(colorsNear(pixelAt(*image, {0.5, 5.5}), Color::red()));
    EXPECT_TRUE(colorsNear(pixelAt(*image, {3.5, 5.5}), Color::blue()));
}
