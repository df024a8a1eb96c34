/*
 * Checks where a CollectionView puts its items, when it makes or reuses cells, and what it tells
 * its delegate. Each test fills in the model, builds a view with a layout through make, and lets
 * reloadData or layoutIfNeeded bring the view up to date before reading frames, cells or the
 * recorded calls. Items serves as both data source and delegate, so what the view asks and what it
 * reports end up in one object. The clock is manual, so animations move only when a test advances
 * the run loop.
 */
#include "Kit/Core/Clock.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Testing/Driver.h"
#include "Kit/UI/Lists/CollectionView.h"
#include "Kit/UI/Lists/CollectionViewFlowLayout.h"
#include "Kit/UI/Views/Window.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace kit;

namespace {

// The view constructs the cells itself from the registered class, so a global is how the tests can
// count them; SetUp sets it back to zero.
int g_collectionCellsMade = 0;

class Cell : public CollectionViewCell {
public:
    explicit Cell(const Rect& frame)
        : CollectionViewCell(frame)
    {
        // A reused cell does not pass through the constructor again, so the count is of cells
        // made, not of cells shown.
        ++g_collectionCellsMade;
    }
};

class Items : public CollectionViewDataSource, public CollectionViewDelegateFlowLayout {
public:
    // One entry per section, holding its number of items: {7} is a single section of seven. After
    // a change the view must be told, by a reload or an insertion.
    std::vector<std::size_t> items {7};
    // While this is empty the layout's own itemSize applies; once set, it is the size of every
    // item.
    std::optional<Size> sizeAnswer;
    std::vector<std::string> asked;
    std::vector<std::string> events;
    std::vector<std::string> ended; // rows whose cells ended displaying
    std::size_t numberOfSectionsInCollectionView(CollectionView&) override { return items.size(); }
    std::size_t numberOfItemsInSection(CollectionView&, std::size_t s) override { return items[s]; }
    std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(CollectionView& cv, const IndexPath& ip) override
    {
        return cv.dequeueReusableCell("cell", ip);
    }
    std::shared_ptr<CollectionReusableView> viewForSupplementaryElementOfKind(CollectionView& cv, const std::string& kind,
        const IndexPath& ip) override
    {
        // Noted on every request, whether the view that comes back is new or reused.
        asked.push_back(kind + " " + ip.description());
        return cv.dequeueReusableSupplementaryView(kind, "deco", ip);
    }
    std::optional<Size> sizeForItemAtIndexPath(CollectionView&, CollectionViewLayout&, const IndexPath& ip) override
    {
        return sizeAnswer;
    }
    void didSelectItemAtIndexPath(CollectionView&, const IndexPath& ip) override { events.push_back("select " + ip.description()); }
    void didDeselectItemAtIndexPath(CollectionView&, const IndexPath& ip) override { events.push_back("deselect " + ip.description()); }
    void didEndDisplayingCell(CollectionView&, CollectionViewCell&, const IndexPath& ip) override { ended.push_back(ip.description()); }
};

// A layout of the app's kind: one column of 100-point items, computed in prepareLayout.
class ColumnLayout : public CollectionViewLayout {
public:
    // Counts the runs, so a test can tell that scrolling works from the stored attributes.
    int prepared = 0;
    std::vector<LayoutAttributesPtr> all;
    void prepareLayout() override
    {
        ++prepared;
        // The layout is prepared again after each reload; without this, going from 50 items to 3
        // would leave 53 entries.
        all.clear();
        std::size_t n = collectionView()->numberOfItemsInSection(0);
        for (std::size_t i = 0; i < n; ++i) {
            auto a = CollectionViewLayoutAttributes::forCell({0, i});
            a->frame = {0, i * 100.0, 100, 100};
            all.push_back(a);
        }
    }
    // Worked out from the stored entries, so it is right only after prepareLayout: 50 items give a
    // height of 5000.
    Size collectionViewContentSize() override { return {100, all.size() * 100.0}; }
    std::vector<LayoutAttributesPtr> layoutAttributesForElementsInRect(const Rect& r) override
    {
        std::vector<LayoutAttributesPtr> out;
        for (auto& a : all)
            if (a->frame.intersects(r))
                out.push_back(a);
        return out;
    }
    LayoutAttributesPtr layoutAttributesForItemAtIndexPath(const IndexPath& ip) override
    {
        // Row 45 of a list of three gives null instead of reading past the end. The section is not
        // looked at, since only section 0 is laid out.
        return ip.row < all.size() ? all[ip.row] : nullptr;
    }
};

class CollectionViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before the window is made, so everything in the test runs on the same stopped clock.
        // TearDown gives the real one back to the tests that follow.
        Clock::useManual();
        g_collectionCellsMade = 0;
        window = std::make_shared<Window>();
        window->makeKeyAndVisible();
    }
    void TearDown() override { Clock::useReal(); }
    // Classes are registered before the data source is set, so the identifiers are known by the
    // time the view first asks for a cell.
    std::shared_ptr<CollectionView> make(std::shared_ptr<CollectionViewLayout> layout, Rect frame = {0, 0, 320, 480})
    {
        auto cv = std::make_shared<CollectionView>(frame, layout);
        cv->registerClass<Cell>("cell");
        cv->registerClassForSupplementaryView<CollectionReusableView>(CollectionViewFlowLayout::elementKindSectionHeader, "deco");
        cv->registerClassForSupplementaryView<CollectionReusableView>(CollectionViewFlowLayout::elementKindSectionFooter, "deco");
        cv->setDataSource(model);
        cv->setDelegate(model);
        window->addSubview(cv);
        return cv;
    }

    test::TemporaryHome home;
    std::shared_ptr<Window> window;
    std::shared_ptr<Items> model = std::make_shared<Items>();
};

TEST_F(CollectionViewTest, TheFlowLayoutFillsLinesAndSpreadsAllButTheLast)
{
    auto flow = std::make_shared<CollectionViewFlowLayout>();
    flow->itemSize = {90, 50};
    flow->minimumInteritemSpacing = 10;
    flow->minimumLineSpacing = 5;
    // The order is top, left, bottom, right, as the frames below bear out: 10 above the first
    // line, 20 below the last.
    flow->sectionInset = {10, 10, 20, 10};
    flow->headerReferenceSize = {0, 30};
    flow->footerReferenceSize = {0, 40};
    auto cv = make(flow);
    cv->reloadData();
    // 300 points of line: three items of 90 fit (290), spread to 15-point gaps.
    auto frame = [&](std::size_t i) { return cv->layoutAttributesForItemAtIndexPath({0, i})->frame; };
    // The top is the header's 30 plus the inset's 10. Three items take 270 of the 300 points, and
    // the 30 left over make two gaps of 15, so the items start at 10, 115 and 220.
    EXPECT_EQ(frame(0), (Rect {10, 40, 90, 50}));
    EXPECT_EQ(frame(1), (Rect {115, 40, 90, 50}));
    EXPECT_EQ(frame(2), (Rect {220, 40, 90, 50}));
    // One line further down: 40 + 50 + 5 = 95.
    EXPECT_EQ(frame(3), (Rect {10, 95, 90, 50}));
    // The last line keeps the minimum spacing from its start.
    EXPECT_EQ(frame(6), (Rect {10, 150, 90, 50}));
    // The last line ends at 200 and the bottom inset adds 20. The footer is as wide as the view
    // although its reference width is 0.
    EXPECT_EQ(flow->layoutAttributesForSupplementaryViewOfKind(CollectionViewFlowLayout::elementKindSectionFooter, {0, 0})->frame,
        (Rect {0, 220, 320, 40}));
    EXPECT_EQ(cv->contentSize(), (Size {320, 260}));

    // Delegate sizes win; a wide item alone on a line is centred; lines are as tall as their
    // tallest item.
    model->items = {3};
    // Two such items need 200 + 10 + 200 = 410 points, more than the 300 available, so each gets
    // its own line.
    model->sizeAnswer = Size {200, 50};
    cv->reloadData();
    // Centred in the line: 10 + (300 - 200) / 2 = 60.
    EXPECT_EQ(frame(0), (Rect {60, 40, 200, 50}));
    // Item 2 is the last line, so it stays at the left inset instead of being centred.
    EXPECT_EQ(frame(2), (Rect {10, 150, 200, 50}));

    // Sideways: lines run down and wrap at the height.
    flow->scrollDirection = ScrollDirection::Horizontal;
    flow->sectionInset = {};
    flow->headerReferenceSize = {};
    flow->footerReferenceSize = {};
    model->sizeAnswer = Size {100, 200};
    cv->reloadData();
    EXPECT_EQ(frame(0), (Rect {0, 0, 100, 200}));
    // Two items fit in the height of 480 and the 80 points left over become the gap, so the second
    // starts at 200 + 80 = 280.
    EXPECT_EQ(frame(1), (Rect {0, 280, 100, 200}));
    // The next line starts after the first one's width and the line spacing, 100 + 5, and as the
    // last line it is not spread.
    EXPECT_EQ(frame(2), (Rect {105, 0, 100, 200}));
    EXPECT_EQ(cv->contentSize(), (Size {205, 480}));
}

TEST_F(CollectionViewTest, ACustomLayoutsContentSizeIsKnownRightAfterTheDataIsFilled)
{
    auto layout = std::make_shared<ColumnLayout>();
    model->items = {50};
    auto cv = make(layout);
    cv->reloadData();
    EXPECT_EQ(layout->prepared, 1);
    EXPECT_EQ(cv->contentSize(), (Size {100, 5000}));
    EXPECT_EQ(layout->collectionViewContentSize(), (Size {100, 5000}));
    // Reloading counts the items and prepares the layout but makes no cells; asking for the
    // visible cells below does.
    EXPECT_EQ(g_collectionCellsMade, 0);

    // Only the items in view become cells, and scrolling reuses them.
    EXPECT_EQ(cv->visibleCells().size(), 5u);
    // Stops at 250, 750 and so on cut an item at both ends: 250 to 730 touches rows 2 to 7. Six
    // cells is therefore the most ever needed at once, which is the limit checked after the loop.
    for (int y = 0; y <= 4500; y += 250) {
        cv->setContentOffset({0, double(y)});
        cv->layoutIfNeeded();
    }
    EXPECT_LE(g_collectionCellsMade, 6);
    EXPECT_EQ(cv->indexPathsForVisibleItems().front(), (IndexPath {0, 45}));
    EXPECT_EQ(layout->prepared, 1) << "scrolling does not prepare the layout again";

    model->items = {3};
    // The view is still scrolled to 4500 when the list shrinks to 300 points, so row 45 must be
    // gone afterwards.
    cv->reloadData();
    EXPECT_EQ(cv->contentSize().height, 300);
    EXPECT_EQ(cv->numberOfItemsInSection(0), 3u);
    EXPECT_EQ(cv->cellForItemAtIndexPath({0, 45}), nullptr);
}

TEST_F(CollectionViewTest, SupplementaryViewsAreAskedForAsTheyComeIntoView)
{
    auto flow = std::make_shared<CollectionViewFlowLayout>();
    flow->itemSize = {320, 100};
    flow->minimumLineSpacing = 0;
    flow->headerReferenceSize = {320, 1};
    flow->footerReferenceSize = {320, 1};
    model->items = {10};
    auto cv = make(flow);
    cv->layoutIfNeeded();
    // The footer starts at 1 + 10 * 100 = 1001, far below the 480 points in view, so only the
    // header is asked for.
    EXPECT_EQ(model->asked, (std::vector<std::string> {"SectionHeader [0,0]"}));
    auto header = cv->supplementaryViewForElementKind(CollectionViewFlowLayout::elementKindSectionHeader, {0, 0});
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->frame(), (Rect {0, 0, 320, 1}));
    // Now 600 to 1080 is in view, which takes in the footer and leaves the header out.
    cv->setContentOffset({0, 600});
    cv->layoutIfNeeded();
    EXPECT_EQ(model->asked.back(), "SectionFooter [0,0]");
    EXPECT_EQ(cv->supplementaryViewForElementKind(CollectionViewFlowLayout::elementKindSectionHeader, {0, 0}), nullptr);
    cv->setContentOffset({0, 0});
    cv->layoutIfNeeded();
    // The header is asked for again on its return, even though the same view object is handed out.
    EXPECT_EQ(model->asked.back(), "SectionHeader [0,0]");
    EXPECT_EQ(cv->supplementaryViewForElementKind(CollectionViewFlowLayout::elementKindSectionHeader, {0, 0}), header)
        << "the header came back from the reuse pool";
    // An identifier nothing was registered for still gives a view.
    EXPECT_NE(cv->dequeueReusableSupplementaryView("Other", "x", {0, 0}), nullptr);
    EXPECT_NE(cv->dequeueReusableCell("unknown", {0, 0}), nullptr);
}

TEST_F(CollectionViewTest, TapsSelectItems)
{
    auto flow = std::make_shared<CollectionViewFlowLayout>();
    // Three items and two gaps of 10 fill the 320 points exactly, so item 1 spans 110 to 210 and
    // the tap at 160 hits its middle.
    flow->itemSize = {100, 100};
    flow->minimumInteritemSpacing = 10;
    auto cv = make(flow);
    cv->layoutIfNeeded();
    driver::tapAt({50, 50});
    driver::tapAt({160, 50});
    // Only one item is selected at a time, and the old one is reported as deselected before the
    // new one is selected.
    EXPECT_EQ(model->events, (std::vector<std::string> {"select [0,0]", "deselect [0,0]", "select [0,1]"}));
    EXPECT_TRUE(cv->cellForItemAtIndexPath({0, 1})->isSelected());
    EXPECT_FALSE(cv->cellForItemAtIndexPath({0, 0})->isSelected());
    driver::tapAt({50, 450});
    EXPECT_EQ(model->events.size(), 3u) << "a tap between items selects nothing";
    // A tap that hits no item also leaves the earlier selection in place.
    EXPECT_EQ(cv->indexPathsForSelectedItems(), (std::vector<IndexPath> {{0, 1}}));
}

// Items inserted inside one batch keep the shown cells at their new places and fade in; the
// completion runs when the fade has ended; cells that leave are reported.
TEST_F(CollectionViewTest, BatchedInsertionsFadeInAndLeavingCellsAreReported)
{
    auto layout = std::make_shared<ColumnLayout>();
    model->items = {3};
    auto cv = make(layout, {0, 0, 320, 200}); // two items of 100 in view
    cv->reloadData();
    cv->layoutIfNeeded();
    auto first = cv->cellForItemAtIndexPath({0, 0});
    ASSERT_TRUE(first);
    // The model already holds the new total when the batch inserts one path: 3 + 1 = 4.
    model->items = {4};
    bool finished = false;
    cv->performBatchUpdates([&] { cv->insertItemsAtIndexPaths({{0, 0}}); }, [&](bool) { finished = true; });
    EXPECT_EQ(cv->numberOfItemsInSection(0), 4u);
    cv->layoutIfNeeded();
    // The same cell object has moved from row 0 to row 1; it was not replaced by another.
    EXPECT_EQ(cv->cellForItemAtIndexPath({0, 1}), first);
    auto fresh = cv->cellForItemAtIndexPath({0, 0});
    ASSERT_TRUE(fresh);
    // The clock has not moved since the insertion, so the fade is still at its start.
    EXPECT_LT(fresh->presentation(Clock::now()).alpha, 0.5);
    EXPECT_FALSE(finished);
    // The extra 0.05 seconds carries the clock past the end of the fade, so the completion is due.
    RunLoop::main().advance(CollectionView::itemAnimationDuration + 0.05);
    EXPECT_TRUE(finished);
    EXPECT_EQ(fresh->presentation(Clock::now()).alpha, 1);

    // Starts from an empty list, so that only cells pushed out by the scroll are compared.
    model->ended.clear();
    // With 150 to 350 in view, row 0 (0 to 100) leaves while rows 1 to 3 are at least partly
    // shown.
    cv->setContentOffset({0, 150});
    cv->layoutIfNeeded();
    EXPECT_EQ(model->ended, (std::vector<std::string> {"[0,0]"}));
}

} // namespace
