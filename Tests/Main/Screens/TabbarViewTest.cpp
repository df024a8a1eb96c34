/*
 * Checks a five-item tab bar: where its parts stand, which column a touch selects, and how the
 * selected look moves. The fixture places the bar at the bottom of a 375 by 667 window and counts
 * its ValueChanged events. Taps go through the window in window coordinates, so they take the same
 * path as a touch on screen, and the tests then read the index, pictures, colours and event count
 * back from the bar. Item 0 is selected at the start.
 */
#include "Kit/Graphics/Image.h"
#include "Kit/Testing/Driver.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Views/Window.h"
#include "Main/AppShell/TabbarView.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace mirel;

namespace {
// The three lists run in parallel: entry i of each belongs to column i, so a tab is added or moved
// in all of them together.
const std::vector<std::string> kTitles = {"Mirel", "新图", "制图", "我的", "关于"};
const std::vector<std::string> kSelected = {"mirel2.png", "xintu2.png", "zhitu2.png", "wode2.png", "fenlei2.png"};
const std::vector<std::string> kUnselected = {"mirel1.png", "xintu1.png", "zhitu1.png", "wode1.png", "fenlei1.png"};
constexpr double kBarTop = 667 - 74;
} // namespace

class TabbarViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_shared<kit::Window>(kit::Rect {0, 0, 375, 667});
        bar = std::make_shared<TabbarView>(kTitles, kit::Rect {0, kBarTop, 375, 74}, TabbarView::unselectedTitleColor(), kSelected,
            kUnselected);
        // Counts reports, not changes of index; a repeated tap on the selected item counts too.
        bar->addTarget(this, kit::ValueChanged, [this](kit::Control&) { ++valueChanges; });
        window->addSubview(bar);
        window->makeKeyAndVisible();
    }

    // Takes a point in the bar's coordinates and shifts it down by the bar's top, 593: (200, 40)
    // is tapped at (200, 633).
    void touchBar(double x, double y) { kit::driver::tapAt({x, kBarTop + y}); }

    kit::test::TemporaryHome home;
    std::shared_ptr<kit::Window> window;
    std::shared_ptr<TabbarView> bar;
    int valueChanges = 0;
};

TEST_F(TabbarViewTest, ItemsStandInEqualColumnsWithTheRaisedCentreIcon)
{
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(bar->containerAt(i)->frame(), (kit::Rect {75.0 * i, 0, 75, 74}));
        EXPECT_EQ(bar->titleLabelAt(i)->frame(), (kit::Rect {0, 58, 75, 11}));
        EXPECT_EQ(bar->titleLabelAt(i)->text(), kTitles[static_cast<std::size_t>(i)]);
        EXPECT_EQ(bar->titleLabelAt(i)->textColor(), i == 0 ? TabbarView::selectedTitleColor() : TabbarView::unselectedTitleColor());
        EXPECT_EQ(bar->containerAt(i)->isHighlighted(), i == 0);
        auto expectedIcon = kit::Image::named(i == 0 ? kSelected[0] : kUnselected[static_cast<std::size_t>(i)]);
        // Without this stop, a picture that failed to load would be null and could match an
        // equally empty icon.
        ASSERT_TRUE(expectedIcon) << "every tab picture exists";
        EXPECT_EQ(bar->iconAt(i)->image(), expectedIcon);
    }
    // Both icon sizes are centred in the 75-point column and end at 58, where the title begins:
    // (75 - 41) / 2 = 17 and 17 + 41 = 58; for the centre item (75 - 55) / 2 = 10 and 0 + 58 = 58.
    EXPECT_EQ(bar->iconAt(0)->frame(), (kit::Rect {17, 17, 41, 41}));
    EXPECT_EQ(bar->iconAt(2)->frame(), (kit::Rect {10, 0, 55, 58}));
    EXPECT_EQ(bar->newMessageCircle()->superview(), bar->iconAt(2).get());
    // Relative to the centre icon, not the bar; the 7-point circle sits at half the icon's height,
    // 25.5 + 3.5 = 29.
    EXPECT_EQ(bar->newMessageCircle()->frame(), (kit::Rect {55 - 8.5, 25.5, 7, 7}));
    EXPECT_FALSE(bar->isNewMessageCircleShown());
    bar->showNewMessageCircle(true);
    EXPECT_TRUE(bar->isNewMessageCircleShown());
    bar->showNewMessageCircle(false);
    EXPECT_FALSE(bar->isNewMessageCircleShown());
}

// A touch selects by column alone: the clear strip above an item counts, and the last point
// of the bar belongs to the last item.
TEST_F(TabbarViewTest, TouchSelectsTheColumnWhateverItsHeight)
{
    struct Case {
        double x, y;
        int index;
    };
    // A boundary belongs to the column on its right: 149.9 / 75 is just under 2 and gives 1, while
    // 150 gives 2.
    const std::vector<Case> cases = {{200, 40, 2}, {10, 3, 0}, {374.9, 70, 4}, {149.9, 8, 1}, {150, 8, 2}, {300, 60, 4}};
    for (const auto& c : cases) {
        int before = valueChanges;
        touchBar(c.x, c.y);
        EXPECT_EQ(bar->lastSelectedIndex(), c.index) << c.x << "," << c.y;
        EXPECT_EQ(valueChanges, before + 1);
    }
    // Asked directly, as these points lie on or beyond the bar's edges. 375 / 75 would be 5, one
    // past the last item, so the result is held within 0 to 4.
    EXPECT_EQ(bar->indexForPoint({375, 10}), 4);
    EXPECT_EQ(bar->indexForPoint({-1, 10}), 0);
}

TEST_F(TabbarViewTest, SelectionMovesTheLookAndTheSameItemOnlyReportsAgain)
{
    touchBar(3.5 * 75, 50);
    EXPECT_EQ(bar->lastSelectedIndex(), 3);
    EXPECT_TRUE(bar->containerAt(3)->isHighlighted());
    EXPECT_FALSE(bar->containerAt(0)->isHighlighted());
    EXPECT_EQ(bar->iconAt(3)->image(), kit::Image::named("wode2.png"));
    EXPECT_EQ(bar->iconAt(0)->image(), kit::Image::named("mirel1.png"));
    EXPECT_EQ(bar->titleLabelAt(3)->textColor(), TabbarView::selectedTitleColor());
    EXPECT_EQ(bar->titleLabelAt(0)->textColor(), TabbarView::unselectedTitleColor());

    touchBar(3.5 * 75, 20);
    // Listeners must expect the event without a change of index: the first tap makes the count 1,
    // the second, in the same column, makes it 2.
    EXPECT_EQ(valueChanges, 2) << "the shown item reports again";
    EXPECT_EQ(bar->lastSelectedIndex(), 3);
    EXPECT_TRUE(bar->containerAt(3)->isHighlighted());
    EXPECT_EQ(bar->iconAt(3)->image(), kit::Image::named("wode2.png"));
}
