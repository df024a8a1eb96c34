/*
 * Draws small pictures through Canvas::makeImage and reads single pixels back to check fills,
 * clips, transforms, layers, stretching and dashes. Drawing and sampling both use points, while
 * the image holds points times scale in pixels. Sample points are picked where a wrong result
 * would show another colour or alpha. The catalogue test asks for named pictures instead, and
 * checks their size, reuse and refusals.
 */
#include "Kit/Graphics/Canvas.h"
#include "Kit/Graphics/ImageCatalog.h"
#include "Kit/Testing/Snapshot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace kit;
using driver::colorsNear;
using driver::pixelAt;

TEST(Canvas, FillsClipsTransformsAndCompositesLayers)
{
    auto image = Canvas::makeImage({100, 100}, 2, [](Canvas& c) {
        c.fillRect({0, 0, 50, 50}, Color::red());
        c.save();
        c.clipToRect({50, 0, 25, 100});
        c.fillRect({50, 0, 50, 50}, Color::blue()); // only its left half survives the clip
        // Without this the clip to x 50 to 75 would still hold and cut away the shapes drawn
        // further left.
        c.restore();
        c.save();
        c.translate(50, 75);
        // A local point (x, y) lands at (50 - y, 75 + x), so the 20 x 5 bar covers x 45 to 50 and
        // y 75 to 95. Unrotated it would cover (60, 76), which is checked to be clear.
        c.rotate(std::numbers::pi / 2); // x now points down
        c.fillRect({0, 0, 20, 5}, Color::green());
        c.restore();
        // The layer's alpha is applied once to the finished group. Blended one by one, the two
        // squares would reach 0.75 where they overlap, at x 10 to 20, and (15, 70) is read there.
        c.beginTransparencyLayer(0.5);
        c.fillRect({0, 60, 20, 20}, Color::black());
        c.fillRect({10, 60, 20, 20}, Color::black()); // overlapping: still 0.5 as a group
        c.endTransparencyLayer();
        c.fillRoundedRect({0, 85, 30, 15}, 7.5, Color::white());
    });
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 200);
    EXPECT_TRUE(colorsNear(pixelAt(*image, {10, 10}), Color::red()));
    EXPECT_TRUE(colorsNear(pixelAt(*image, {60, 10}), Color::blue()));
    EXPECT_TRUE(pixelAt(*image, {90, 10}).isClear());
    EXPECT_TRUE(colorsNear(pixelAt(*image, {48, 85}), Color::green())); // rotated: 5 wide, 20 down
    EXPECT_TRUE(pixelAt(*image, {60, 76}).isClear());
    EXPECT_NEAR(pixelAt(*image, {15, 70}).a, 0.5, 0.01);
    EXPECT_TRUE(pixelAt(*image, {0.2, 85.2}).isClear()); // the rounded corner
    EXPECT_TRUE(colorsNear(pixelAt(*image, {15, 92}), Color::white()));
}

TEST(Canvas, ContentModesPlacePictures)
{
    const Rect bounds {0, 0, 100, 50};
    struct Case {
        ContentMode mode;
        Size content;
        Rect expect;
    };
    // Fit takes the smaller ratio, min(100/20, 50/20) = 2.5, giving 50 x 50 centred at x 25. Fill
    // takes the larger, 5, giving 100 x 100 that overhangs by 25 above and below. The other modes
    // keep the content's size and only place it.
    const Case cases[] = {
        {ContentMode::ScaleToFill, {10, 10}, {0, 0, 100, 50}},
        {ContentMode::ScaleAspectFit, {20, 20}, {25, 0, 50, 50}},
        {ContentMode::ScaleAspectFill, {20, 20}, {0, -25, 100, 100}},
        {ContentMode::Center, {10, 10}, {45, 20, 10, 10}},
        {ContentMode::TopLeft, {10, 10}, {0, 0, 10, 10}},
        {ContentMode::BottomRight, {10, 10}, {90, 40, 10, 10}},
        {ContentMode::Top, {10, 10}, {45, 0, 10, 10}},
        {ContentMode::Right, {10, 10}, {90, 20, 10, 10}},
    };
    for (auto& c : cases)
        EXPECT_EQ(contentRect(c.mode, c.content, bounds), c.expect) << static_cast<int>(c.mode);
}

TEST(Canvas, StretchablePicturesKeepTheirCaps)
{
    // A 20 × 10 picture: red caps of 5 points left and right, a blue middle.
    auto piece = Canvas::makeImage({20, 10}, 2, [](Canvas& c) {
        c.fillRect({0, 0, 20, 10}, Color::blue());
        c.fillRect({0, 0, 5, 10}, Color::red());
        c.fillRect({15, 0, 5, 10}, Color::red());
    });
    for (ResizingMode mode : {ResizingMode::Stretch, ResizingMode::Tile}) {
        // Insets run top, left, bottom, right. The caps stay 5 points wide in the 200-point
        // result, so the 10-point middle has to cover the 190 points between them.
        auto resizable = piece->resizable({0, 5, 0, 5}, mode);
        auto out = Canvas::makeImage({200, 10}, 2, [&](Canvas& c) { c.drawImage(*resizable, {0, 0, 200, 10}); });
        EXPECT_TRUE(colorsNear(pixelAt(*out, {2, 5}), Color::red()));
        // A plain stretch is tenfold, so x 7 would read source x 0.7, inside the red cap.
        EXPECT_TRUE(colorsNear(pixelAt(*out, {7, 5}), Color::blue())); // a plain stretch would still be red here
        EXPECT_TRUE(colorsNear(pixelAt(*out, {100, 5}), Color::blue()));
        EXPECT_TRUE(colorsNear(pixelAt(*out, {193, 5}), Color::blue()));
        EXPECT_TRUE(colorsNear(pixelAt(*out, {197, 5}), Color::red()));
    }
}

TEST(Canvas, CapsThatFillThePictureStillCoverATallerPlace)
{
    // A 30 × 20 box: a grey border, white inside; its caps meet in the middle both ways.
    auto box = Canvas::makeImage({30, 20}, 2, [](Canvas& c) {
        c.fillRect({0, 0, 30, 20}, Color::gray(0.5));
        c.fillRect({1, 1, 28, 18}, Color::white());
    });
    for (ResizingMode mode : {ResizingMode::Stretch, ResizingMode::Tile}) {
        // The insets add up to the whole 30 x 20 picture, leaving no middle to stretch or tile,
        // yet the 100 x 60 place must still be filled without gaps.
        auto resizable = box->resizable({10, 15, 10, 15}, mode);
        auto out = Canvas::makeImage({100, 60}, 2, [&](Canvas& c) { c.drawImage(*resizable, {0, 0, 100, 60}); });
        for (Point inside : {Point {50, 30}, Point {5, 30}, Point {50, 5}, Point {95, 55}})
            EXPECT_TRUE(colorsNear(pixelAt(*out, inside), Color::white())) << inside.x << "," << inside.y;
        // At scale 2 a pixel is half a point, so 0.25 is the centre of the first column, and 59.75
        // below is the centre of the last row.
        EXPECT_TRUE(colorsNear(pixelAt(*out, {0.25, 30}), Color::gray(0.5))) << "the border runs on down the side";
        EXPECT_TRUE(colorsNear(pixelAt(*out, {50, 59.75}), Color::gray(0.5)));
    }
}

TEST(ImageCatalog, DrawsNamedPicturesAtTheScreensScaleAndRefusesUnsafeNames)
{
    auto back = ImageCatalog::shared().imageNamed("return.png", 2);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->size(), (Size {12, 21}));
    EXPECT_EQ(back->pixelWidth(), 24);
    auto three = ImageCatalog::shared().imageNamed("return.png", 3);
    EXPECT_EQ(three->pixelWidth(), 36);
    // Asked for again after the scale 3 picture, the scale 2 one is still found, so pictures are
    // kept per scale.
    EXPECT_EQ(ImageCatalog::shared().imageNamed("return.png", 2), back); // made once
    EXPECT_TRUE(ImageCatalog::shared().imageNamed("KXFramework.bundle/hud-succeed", 2));
    EXPECT_FALSE(ImageCatalog::shared().imageNamed("no-such-picture.png", 2));
    // Names that climb out with dots, start at the root or are empty give no picture, just as an
    // unknown name does.
    EXPECT_FALSE(ImageCatalog::shared().imageNamed("../Fonts/faces.conf", 2));
    EXPECT_FALSE(ImageCatalog::shared().imageNamed("/etc/passwd", 2));
    EXPECT_FALSE(ImageCatalog::shared().imageNamed("", 2));
    EXPECT_FALSE(ImageCatalog::shared().imageNamed("return.png", 0));
    // NaN compares false with everything, so a plain test for scale <= 0 would let it through.
    EXPECT_FALSE(ImageCatalog::shared().imageNamed("return.png", std::nan("")));
    EXPECT_FALSE(ImageCatalog::renderSvg("not svg at all", 2));
}

// A zero-length dash with a square cap is a dot as wide as the line; the pattern's phase shifts
// the dots; a clip to several rectangles keeps what lies in any of them.
TEST(Canvas, DashedStrokesAndClippingToRectangles)
{
    Path line;
    line.moveTo({0, 10});
    line.lineTo({60, 10});
    auto image = Canvas::makeImage({60, 40}, 2, [&](Canvas& c) {
        c.save();
        // The third rectangle has no width and must add nothing to the union; x 30 is read later
        // to check that.
        c.clipToRects({{0, 0, 20, 40}, {40, 0, 20, 40}, {30, 0, 0, 40}});
        // Dots sit at 0, 6, 12 and so on, each reaching 1.5 points either side: the one at 6
        // covers 4.5 to 7.5, which leaves 3 and 9 clear.
        c.strokeDashedPath(line, Color::black(), 3, {0, 6}, 0, LineCap::Square);
        c.restore();
        Path shifted;
        shifted.moveTo({0, 25});
        shifted.lineTo({60, 25});
        // Starting 3 into the pattern puts the dots at 3, 9 and 15, so 9 is now covered and 12
        // falls in a gap.
        c.strokeDashedPath(shifted, Color::red(), 3, {0, 6}, 3, LineCap::Square);
        // A pattern of nothing but zeros strokes solid and leaves the canvas usable.
        Path solid;
        solid.moveTo({0, 35});
        solid.lineTo({60, 35});
        c.strokeDashedPath(solid, Color::blue(), 2, {0, 0}, 0);
        c.save();
        // An empty list must not be taken as no clip, or the green fill would cover the whole
        // picture and fail the checks below.
        c.clipToRects({});
        c.fillRect({0, 0, 60, 40}, Color::green()); // an empty union clips everything away
        c.restore();
    });
    ASSERT_TRUE(image);
    for (double x : {6.0, 12.0, 42.0, 48.0})
        EXPECT_TRUE(colorsNear(pixelAt(*image, {x, 10}), Color::black())) << x;
    for (double x : {3.0, 9.0, 15.0, 45.0})
        EXPECT_TRUE(pixelAt(*image, {x, 10}).isClear()) << "between dots " << x;
    // These are multiples of 6, where dots would fall, so only the clip can keep them clear.
    for (double x : {24.0, 30.0, 36.0})
        EXPECT_TRUE(pixelAt(*image, {x, 10}).isClear()) << "outside both rectangles " << x;
    // Phase 3: the dots sit half a period later.
    EXPECT_TRUE(colorsNear(pixelAt(*image, {9, 25}), Color::red()));
    EXPECT_TRUE(pixelAt(*image, {12, 25}).isClear());
    for (double x : {1.0, 3.0, 31.0, 59.0})
        EXPECT_TRUE(colorsNear(pixelAt(*image, {x, 35}), Color::blue())) << x;
}
