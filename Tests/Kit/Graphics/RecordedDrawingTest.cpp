#include "Kit/Graphics/RecordedDrawing.h"

#include "Kit/Graphics/AttributedString.h"
#include "Kit/Graphics/Canvas.h"
#include "Kit/Graphics/Path.h"
#include "Kit/Graphics/TextLayout.h"
#include "Support/PictureSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using namespace kit;

namespace {

// Outlined text, an antialiased curve, a soft fill and a stretch that is not a whole number of
// pixels: the kinds of drawing a caption is made of.
void drawSample(Canvas& canvas)
{
    canvas.scaleBy(1, 1.013);
    TextAttributes outlined;
    outlined.font = Font::boldSystem(23);
    outlined.foregroundColor = Color::white();
    outlined.strokeColor = Color::black();
    outlined.strokeWidth = -3.0;
    canvas.drawText(TextLayout(AttributedString("我太难了 ok", outlined)), {7.3, 40.6});
    Path curve;
    curve.moveTo({3, 3});
    curve.curveTo({40, 90}, {70, -20}, {118.7, 33.2});
    canvas.strokePath(curve, Color {0.2, 0.6, 0.9, 0.7}, 2.5, LineCap::Round);
    canvas.fillEllipse({90.4, 70.2, 40, 22}, Color {1, 0.5, 0, 0.5});
    // Past the recording's edge: clipped away, as on a bitmap of its size.
    canvas.fillRect({-30, 95, 400, 50}, Color::red());
}

Bitmap drawnDirectly(int width, int height, double scale)
{
    Bitmap bitmap = Bitmap::make(width, height);
    Canvas canvas(bitmap, scale);
    drawSample(canvas);
    return bitmap;
}

Bitmap cropOf(const Bitmap& whole, RecordedDrawing::Area area)
{
    return test::makeBitmap(area.width, area.height, [&](int x, int y) { return test::pixelAt(whole, area.x + x, area.y + y); });
}

} // namespace

// A part of a recording that holds its ink, made on any thread, has exactly the pixels drawing
// straight into a bitmap of the whole size gives there; the ink area holds every pixel drawn.
TEST(RecordedDrawing, PartsHoldThePixelsOfTheWholeDrawingOnAnyThread)
{
    const int width = 301, height = 257;
    const double scale = 2.37;
    const Bitmap whole = drawnDirectly(width, height, scale);
    auto recorded = RecordedDrawing::record(width, height, scale, drawSample);
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->width(), width);
    EXPECT_EQ(recorded->height(), height);

    const RecordedDrawing::Area ink = recorded->inkArea();
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_GE(ink.x, 0);
    EXPECT_GE(ink.y, 0);
    EXPECT_LE(ink.x + ink.width, width);
    EXPECT_LE(ink.y + ink.height, height);
    int outside = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (x < ink.x || y < ink.y || x >= ink.x + ink.width || y >= ink.y + ink.height)
                outside += test::pixelAt(whole, x, y) != 0;
    EXPECT_EQ(outside, 0) << "pixels drawn outside the ink area";

    const int x0 = std::max(ink.x - 9, 0), y0 = std::max(ink.y - 9, 0);
    const RecordedDrawing::Area areas[] = {
        {0, 0, width, height},
        ink,
        {x0, y0, std::min(ink.x + ink.width + 9, width) - x0, std::min(ink.y + ink.height + 9, height) - y0},
    };
    for (const auto& area : areas) {
        SCOPED_TRACE(testing::Message() << area.x << "," << area.y << " " << area.width << "x" << area.height);
        const Bitmap expected = cropOf(whole, area);
        EXPECT_EQ(test::maxChannelDifference(recorded->render(area), expected), 0);
        Bitmap onWorker;
        std::thread([&] { onWorker = recorded->render(area); }).join();
        EXPECT_EQ(test::maxChannelDifference(onWorker, expected), 0);
    }
}

TEST(RecordedDrawing, EmptyDrawingsSizesAndAreas)
{
    EXPECT_FALSE(RecordedDrawing::record(0, 10, 1, drawSample));
    EXPECT_FALSE(RecordedDrawing::record(10, -1, 1, drawSample));

    auto nothing = RecordedDrawing::record(40, 30, 2, [](Canvas&) {});
    ASSERT_TRUE(nothing);
    EXPECT_TRUE(nothing->inkArea().isEmpty());
    // Drawn wholly outside the recording's size: nothing to show.
    auto outside = RecordedDrawing::record(40, 30, 1, [](Canvas& c) { c.fillRect({50, 0, 10, 10}, Color::red()); });
    EXPECT_TRUE(outside->inkArea().isEmpty());

    auto recorded = RecordedDrawing::record(40, 30, 1, [](Canvas& c) { c.fillRect({10, 5, 8, 4}, Color::red()); });
    EXPECT_EQ(recorded->inkArea(), (RecordedDrawing::Area {10, 5, 8, 4}));
    const Bitmap part = recorded->render({10, 5, 8, 4});
    ASSERT_EQ(part.width, 8);
    EXPECT_EQ(test::pixelAt(part, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(test::pixelAt(part, 7, 3), 0xFFFF0000u);
    // Areas not within the recording give nothing rather than pixels of somewhere else.
    for (RecordedDrawing::Area bad : {RecordedDrawing::Area {0, 0, 0, 5}, {-1, 0, 5, 5}, {36, 0, 5, 5}, {0, 26, 5, 5}})
        EXPECT_TRUE(recorded->render(bad).isEmpty()) << bad.x << "," << bad.y << " " << bad.width << "x" << bad.height;
}
