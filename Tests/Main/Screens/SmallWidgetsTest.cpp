/*
 * Exercises four small widgets through what they show after a timer tick, a tap or a layout pass:
 * a ring of walking dots, a GIF player, a delete control and a left-packing collection layout. The
 * tests share a window and a manually driven clock, so animation moves just when a test advances
 * the run loop, and each expected index follows from the time advanced so far. Geometry is checked
 * after layoutIfNeeded, because frames are read right after a size or a data source is set. The
 * layout test feeds fixed item widths through a small data source and compares the layout's
 * answers with the cells on screen.
 */
#include "Kit/Core/Clock.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Graphics/AnimatedGif.h"
#include "Kit/Graphics/Canvas.h"
#include "Kit/Graphics/GifEncoder.h"
#include "Kit/Testing/Driver.h"
#include "Kit/Testing/Snapshot.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Lists/CollectionView.h"
#include "Kit/UI/Lists/CollectionViewCell.h"
#include "Kit/UI/Views/Window.h"
#include "Main/Widgets/CSDeleteControl.h"
#include "Main/Widgets/GifView.h"
#include "Main/Widgets/LeftAlignedCollectionViewFlowLayout.h"
#include "Main/Widgets/TFIndicatorView.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace mirel;

class SmallWidgetsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The manual clock comes first, before a test builds a widget that may start a timer, so
        // that time stands still until RunLoop::advance.
        kit::Clock::useManual();
        window = std::make_shared<kit::Window>();
        window->makeKeyAndVisible();
    }
    // Puts the real clock back for whatever test runs next in the same process.
    void TearDown() override { kit::Clock::useReal(); }
    // Declared first, so it is built before SetUp and outlives the window.
    kit::test::TemporaryHome home;
    kit::WindowPtr window;
};

TEST_F(SmallWidgetsTest, IndicatorDotsSitOnACircleAndWalk)
{
    auto indicator = std::make_shared<TFIndicatorView>(kit::Rect {0, 0, 100, 100});
    window->addSubview(indicator);
    indicator->setNumOfObjects(4);
    // Four dots stand 90 degrees apart, the first half a step (45 degrees) round. The radius is 45
    // because a 10-point dot in a 100-point view must keep its centre 5 points inside the edge: 50
    // - 5.
    const double angles[] = {45, 135, 225, 315};
    for (int i = 0; i < 4; ++i) {
        kit::Point c = indicator->sviews()[i]->center();
        double a = angles[i] * std::numbers::pi / 180;
        EXPECT_NEAR(c.x, 50 + 45 * std::cos(a), 1e-4);
        EXPECT_NEAR(c.y, 50 + 45 * std::sin(a), 1e-4);
        EXPECT_EQ(indicator->sviews()[i]->frame().size, (kit::Size {10, 10}));
    }

    indicator->setNumOfObjects(10);
    indicator->startAnimating();
    // A second timer would move the dots two places per tick, and dot 0 would then carry tag 8,
    // not 9, after the first tick.
    indicator->startAnimating(); // one timer only
    EXPECT_TRUE(indicator->isAnimating());
    kit::RunLoop::main().advance(0.1); // one tick of 1/10 s
    // Dot 0 went from place 0 to place 9: the brightest.
    EXPECT_EQ(indicator->sviews()[0]->tag(), 9);
    EXPECT_NEAR(indicator->sviews()[0]->alpha(), 0.75, 1e-9);
    // Places count down by one per tick, so dot 2 has moved to place 1, at the faint end of the
    // trail.
    EXPECT_EQ(indicator->sviews()[2]->alpha(), 0); // place 1
    EXPECT_EQ(indicator->sviews()[0]->backgroundColor(), kit::Color::red());
    // A new colour reaches the dots with the next tick, which is why the old one is still expected
    // before the clock moves.
    indicator->setColor(kit::Color::blue());
    EXPECT_EQ(indicator->sviews()[0]->backgroundColor(), kit::Color::red()); // not at once
    kit::RunLoop::main().advance(0.1);
    EXPECT_EQ(indicator->sviews()[0]->backgroundColor(), kit::Color::blue());
    EXPECT_EQ(indicator->sviews()[0]->tag(), 8); // one step per tick: no second timer
    indicator->stopAnimating();
    EXPECT_TRUE(indicator->isHidden());

    // No dots: nothing to show, no timer.
    indicator->setNumOfObjects(0);
    indicator->startAnimating();
    // The stop above hid the view. Here it is visible again although no timer runs, so isHidden
    // cannot stand in for isAnimating.
    EXPECT_FALSE(indicator->isAnimating());
    EXPECT_FALSE(indicator->isHidden());
    kit::RunLoop::main().advance(1);
}

TEST_F(SmallWidgetsTest, AGifViewShowsEachFrameForATickAndSurvivesBadBytes)
{
    std::vector<kit::Bitmap> frames;
    for (auto color : {kit::Color::red(), kit::Color::green(), kit::Color::blue()})
        frames.push_back(kit::Canvas::makeImage({8, 8}, 1, [&](kit::Canvas& c) { c.fill(color); })->bitmap());
    // The encoder is given 0.5 s per frame, yet the view below is expected to step once in each
    // 0.12 s advance.
    auto gif = kit::AnimatedGif::encodeEvenly(*kit::Image::makeAnimated(frames, {0.5, 0.5, 0.5}));
    ASSERT_TRUE(gif);

    auto view = std::make_shared<GifView>(kit::Rect {0, 0, 80, 80}, std::string_view(*gif));
    EXPECT_EQ(view->count(), 3u);
    EXPECT_EQ(view->index(), 1u); // the first tick fires at once
    window->addSubview(view);
    kit::RunLoop::main().advance(0.12);
    EXPECT_EQ(view->index(), 2u);
    kit::RunLoop::main().advance(0.12);
    // The index wraps after the last of the three frames: 1, 2, then 0.
    EXPECT_EQ(view->index(), 0u);
    view->removeFromSuperview();
    // A second is long enough for several ticks, so an unchanged index shows that leaving the
    // window ended the stepping.
    kit::RunLoop::main().advance(1);
    EXPECT_EQ(view->index(), 0u); // stopped

    // A GIF of one frame keeps showing frame 0.
    auto single = kit::GifEncoder::encode({frames[0]}, {0.1}, 0);
    ASSERT_TRUE(single);
    auto one = std::make_shared<GifView>(kit::Rect {0, 0, 80, 80}, std::string_view(*single));
    window->addSubview(one);
    EXPECT_EQ(one->count(), 1u);
    kit::RunLoop::main().advance(0.5);
    EXPECT_EQ(one->index(), 0u);

    // Three ways to be unreadable: no bytes, no GIF signature, and a valid signature whose screen
    // descriptor is cut off after one byte. Each must give a count of 0, with the index resting at
    // 0.
    for (std::string bad : {std::string(), std::string("not a gif"), std::string("GIF89a\x01")}) {
        auto broken = std::make_shared<GifView>(kit::Rect {0, 0, 10, 10}, std::string_view(bad));
        window->addSubview(broken);
        EXPECT_EQ(broken->count(), 0u);
        kit::RunLoop::main().advance(0.5);
        EXPECT_EQ(broken->index(), 0u);
        // Drawing is a separate risk from ticking: a view without frames has no picture to draw.
        kit::driver::renderScreen();
    }
    auto missing = std::make_shared<GifView>(kit::Rect {0, 0, 10, 10}, std::filesystem::path("/no/such/file.gif"));
    EXPECT_EQ(missing->count(), 0u);
}

TEST_F(SmallWidgetsTest, TheDeleteControlReportsATapOnItsPicture)
{
    auto control = std::make_shared<CSDeleteControl>(kit::Rect {20, 20, 80, 80});
    window->addSubview(control);
    int taps = 0;
    control->addTarget(this, kit::TouchUpInside, [&](kit::Control&) { ++taps; });
    control->layoutIfNeeded();
    // Frames are in the control's own coordinates. The 20-point picture keeps 1 point from the top
    // and right edges: 80 - 20 - 1 = 59, and 120 - 20 - 1 = 99 after the resize below.
    EXPECT_EQ(control->deleteImageView()->frame(), (kit::Rect {59, 1, 20, 20}));
    EXPECT_EQ(control->maskView()->frame(), (kit::Rect {0, 0, 80, 80}));
    // The tap lands on the picture, a subview, and must still reach the control as TouchUpInside.
    EXPECT_TRUE(kit::driver::tap(*control->deleteImageView()));
    EXPECT_EQ(taps, 1);
    control->setFrame({20, 20, 120, 60});
    control->layoutIfNeeded();
    EXPECT_EQ(control->deleteImageView()->frame(), (kit::Rect {99, 1, 20, 20}));
    EXPECT_EQ(control->maskView()->frame(), (kit::Rect {0, 0, 120, 60}));
}

namespace {

// Words of several widths, as a tag cloud would show them.
class WordSource : public kit::CollectionViewDataSource, public kit::CollectionViewDelegateFlowLayout {
public:
    std::vector<double> widths;
    // The count and the sizes come from the same vector, so a row below the count has a width.
    std::size_t numberOfItemsInSection(kit::CollectionView&, std::size_t) override { return widths.size(); }
    std::shared_ptr<kit::CollectionViewCell> cellForItemAtIndexPath(kit::CollectionView& view, const kit::IndexPath& ip) override
    {
        // Needs a cell class registered under "word" before the collection asks for cells.
        return view.dequeueReusableCell("word", ip);
    }
    std::optional<kit::Size> sizeForItemAtIndexPath(kit::CollectionView&, kit::CollectionViewLayout&, const kit::IndexPath& ip) override
    {
        return kit::Size {widths[ip.row], 30};
    }
};

} // namespace

TEST_F(SmallWidgetsTest, TheLeftAlignedLayoutPacksEveryLineFromTheInset)
{
    auto layout = std::make_shared<LeftAlignedCollectionViewFlowLayout>();
    layout->sectionInset = {10, 12, 10, 12};
    layout->minimumInteritemSpacing = 20; // packed lines ignore it
    // Just the height matters here: the header is expected to be 320 wide despite the 0.
    layout->headerReferenceSize = {0, 40};
    auto source = std::make_shared<WordSource>();
    // 296 points of room with the flow layout's 20-point spacing: two items on each of the
    // first two lines, then one on each (the flow layout would centre a lone item).
    source->widths = {100, 100, 120, 60, 150, 200};
    // Line breaks use the 20-point spacing within 320 - 24 = 296 points: 100 + 20 + 100 = 220
    // fits, and 20 + 120 more would make 360, so item 2 starts a new line.
    auto collection = std::make_shared<kit::CollectionView>(kit::Rect {0, 0, 320, 400}, layout);
    collection->registerClass<kit::CollectionViewCell>("word");
    collection->setDataSource(source);
    collection->setDelegate(source);
    window->addSubview(collection);
    collection->reloadData();
    collection->layoutIfNeeded();

    // Entries stay in item order, since the later checks use an item's row as the index into this
    // table. The first y is the 40-point header plus the 10-point inset; lines then follow 40
    // points apart, 30 for the item and 10 between lines. Item 1 starts at 12 + 100 + 1 = 113.
    struct Expected { std::size_t item; double x; double y; };
    const Expected expected[] = {
        {0, 12, 50}, {1, 113, 50},             // one line: 1 point apart
        {2, 12, 90}, {3, 133, 90},             // the next line starts at the inset again
        {4, 12, 130},
        {5, 12, 170},
    };
    for (auto [item, x, y] : expected) {
        auto attributes = layout->layoutAttributesForItemAtIndexPath({0, item});
        ASSERT_TRUE(attributes) << item;
        EXPECT_EQ(attributes->frame.minX(), x) << "item " << item;
        EXPECT_EQ(attributes->frame.minY(), y) << "item " << item;
    }
    // The rectangle query gives the same places and leaves the header where it was.
    for (auto& attributes : layout->layoutAttributesForElementsInRect({0, 0, 320, 400})) {
        // The header has no entry in the table, so it must be handled before the lookup by row.
        if (!attributes->isCell()) {
            EXPECT_EQ(attributes->frame, (kit::Rect {0, 0, 320, 40}));
            continue;
        }
        EXPECT_EQ(attributes->frame.minX(), expected[attributes->indexPath.row].x) << attributes->indexPath.row;
    }
    // The cells on screen stand where the layout says.
    for (auto& cell : collection->visibleCells())
        EXPECT_EQ(cell->frame().minX(), expected[collection->indexPathForCell(*cell)->row].x);
}
