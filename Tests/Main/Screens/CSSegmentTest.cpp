/*
 * Drives a row of three titles with taps at window points, then reads back colours, frames and the
 * selected index. The fixture puts the row in a visible window and appends the index reported by
 * each ValueChanged to a list, so a test can compare the whole sequence of events. Parts are found
 * by tag: 100 + i is the item, 200 + i its title, 300 + i its underline.
 */
#include "Kit/Testing/Driver.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Views/Window.h"
#include "Main/Widgets/CSSegment.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace mirel;

namespace {
const kit::Color green = kit::Color::rgb255(65, 190, 115);
const kit::Color grey = kit::Color::rgb255(100, 100, 100);
}

class CSSegmentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_shared<kit::Window>();
        window->makeKeyAndVisible();
        // Three items share 300 points, so item i covers x from 100 * i to 100 * (i + 1); the row
        // spans y 100 to 144 in the window.
        segment = std::make_shared<CSSegment>(std::vector<std::string> {"热门", "最新", "动图"}, kit::Rect {0, 100, 300, 44}, kit::Color::blue());
        window->addSubview(segment);
        segment->addTarget(this, kit::ValueChanged, [this](kit::Control& c) { changes.push_back(static_cast<CSSegment&>(c).lastSelectedIndex()); });
    }
    kit::Color titleColor(int i) { return std::static_pointer_cast<kit::Label>(segment->viewWithTag(200 + i))->textColor(); }
    kit::Color underline(int i) { return segment->viewWithTag(300 + i)->backgroundColor(); }
    kit::test::TemporaryHome home;
    kit::WindowPtr window;
    std::shared_ptr<CSSegment> segment;
    std::vector<int> changes;
};

TEST_F(CSSegmentTest, BuildsEqualItemsWithTheFirstSelected)
{
    EXPECT_EQ(segment->viewWithTag(101)->frame(), (kit::Rect {100, 0, 100, 44}));
    EXPECT_EQ(segment->viewWithTag(301)->frame(), (kit::Rect {100, 42, 100, 2}));
    EXPECT_EQ(titleColor(0), green);
    EXPECT_EQ(titleColor(1), kit::Color::blue());
    EXPECT_EQ(underline(0), green);
    EXPECT_EQ(underline(2), kit::Color::white());
    EXPECT_EQ(segment->lastSelectedIndex(), 0);
}

TEST_F(CSSegmentTest, ATouchSelectsTheItemUnderTheFingerEveryTime)
{
    // x 150 falls in item 1, and x 299, one point before the right edge, in item 2.
    kit::driver::tapAt({150, 110});
    kit::driver::tapAt({299, 140});
    kit::driver::tapAt({299, 140}); // the selected item again still reports
    EXPECT_EQ(changes, (std::vector<int> {1, 2, 2}));
    EXPECT_EQ(titleColor(2), green);
    EXPECT_EQ(underline(2), green);
    // A title that loses the selection turns grey, whatever colour it had.
    EXPECT_EQ(titleColor(0), grey);
    // Title 1 started blue and was green between two taps; it ends up grey, not blue again.
    EXPECT_EQ(titleColor(1), grey);
    EXPECT_EQ(underline(1), kit::Color::white());
    EXPECT_TRUE(std::static_pointer_cast<kit::Control>(segment->viewWithTag(102))->isHighlighted());
    EXPECT_FALSE(std::static_pointer_cast<kit::Control>(segment->viewWithTag(100))->isHighlighted());

    // Setting the index changes nothing on screen.
    segment->setLastSelectedIndex(0);
    EXPECT_EQ(titleColor(2), green);
    // An index set out of range does no harm at the next touch.
    segment->setLastSelectedIndex(-100);
    kit::driver::tapAt({50, 110});
    EXPECT_EQ(segment->lastSelectedIndex(), 0);
    EXPECT_EQ(segment->backgroundColor(), kit::Color::clear());
}

TEST_F(CSSegmentTest, AnEmptyRowIgnoresTouches)
{
    auto empty = std::make_shared<CSSegment>(std::vector<std::string> {}, kit::Rect {0, 300, 300, 44}, kit::Color::blue());
    window->addSubview(empty);
    int fired = 0;
    empty->addTarget(this, kit::ValueChanged, [&](kit::Control&) { ++fired; });
    // The point lies inside the empty row (y 300 to 344) and below the fixture's segment, so a
    // count of 0 comes from having no items, not from a missed tap.
    kit::driver::tapAt({150, 320});
    EXPECT_EQ(fired, 0);
}
