#include "Main/Waterfall/NewPictureFlowLayout.h"

#include <gtest/gtest.h>

using namespace mirel;

// Columns by screen class, and the item width for common screen widths.
TEST(WaterfallLayoutTest, ColumnsAndItemWidthByScreenClass)
{
    struct Case {
        kit::Size mode;
        double width;
        unsigned columns;
        double itemWidth;
    } cases[] = {
        {{640, 960}, 320, 3, 96},
        {{640, 1136}, 320, 3, 96},
        {{750, 1334}, 375, 4, 85},
        {{1125, 2001}, 375, 4, 85},
        {{1242, 2208}, 414, 4, 94.75},
        {{1242, 2688}, 414, 3, (414 - 24 - 8) / 3.0}, // a mode outside the list keeps three
    };
    for (const auto& c : cases) {
        auto m = WaterfallMetrics::forModePixels(c.mode);
        EXPECT_EQ(m.numberOfColumns, c.columns) << c.mode.width << "x" << c.mode.height;
        EXPECT_DOUBLE_EQ(placeWaterfall(c.width, m, {}).itemWidth, c.itemWidth) << c.mode.width << "x" << c.mode.height;
        EXPECT_EQ(m.topSpacing, 10);
        EXPECT_EQ(m.bottomSpacing, 60);
    }
}

// Strict rotation (not the shortest column), y 10 for a section's first row, the rotation
// running on into a second section, and an empty grid.
TEST(WaterfallLayoutTest, PlacementTable)
{
    auto three = WaterfallMetrics::forModePixels({640, 1136});
    auto p = placeWaterfall(320, three, {{100, 50, 80, 30}});
    ASSERT_EQ(p.frames.size(), 1u);
    EXPECT_EQ(p.frames[0][0], (kit::Rect {12, 10, 96, 100}));
    EXPECT_EQ(p.frames[0][1], (kit::Rect {112, 10, 96, 50}));
    EXPECT_EQ(p.frames[0][2], (kit::Rect {212, 10, 96, 80}));
    EXPECT_EQ(p.frames[0][3], (kit::Rect {12, 114, 96, 30})) << "column 0 although column 1 is shorter";
    EXPECT_DOUBLE_EQ(p.maxColumnY, 148);

    // Second section: its first three items start at 10 again, the columns go on from column 1.
    auto two = placeWaterfall(320, three, {{100}, {40, 40, 40, 40}});
    EXPECT_EQ(two.frames[1][0], (kit::Rect {112, 10, 96, 40}));
    EXPECT_EQ(two.frames[1][1], (kit::Rect {212, 10, 96, 40}));
    EXPECT_EQ(two.frames[1][2], (kit::Rect {12, 10, 96, 40}));
    EXPECT_EQ(two.frames[1][3], (kit::Rect {112, 54, 96, 40}));

    auto empty = placeWaterfall(320, three, {});
    EXPECT_DOUBLE_EQ(empty.maxColumnY, 0) << "an empty grid is 0 + the bottom spacing tall";
}
