#include "Kit/Core/Clock.h"
#include "Kit/Core/NotificationCenter.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Testing/Driver.h"
#include "Kit/UI/Controls/ActivityIndicator.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Lists/CollectionViewFlowLayout.h"
#include "Kit/UI/Views/TouchDispatcher.h"
#include "Kit/UI/Views/Window.h"
#include "Main/Foundation/Registry.h"
#include "Main/Screens/BaseCollectionView.h"
#include "Main/Screens/BasePullUpTableView.h"
#include "Main/Screens/BaseTableView.h"
#include "Main/Screens/PagedListFooter.h"
#include "Main/Screens/PagedLoad.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace kit;
using namespace mirel;

namespace {

void fill(DataList& list, int n)
{
    list.clear();
    for (int i = 0; i < n; ++i)
        list.push_back(std::make_shared<int>(i));
}

// The grid's subclass registers its cell and the two plain supplementary views.
class Grid : public BaseCollectionView {
public:
    Grid(const Rect& frame, std::shared_ptr<CollectionViewFlowLayout> layout)
        : BaseCollectionView(frame, layout)
    {
        registerClass<CollectionViewCell>("homeCollectionViewCell");
        registerClassForSupplementaryView<CollectionReusableView>(CollectionViewFlowLayout::elementKindSectionHeader, "collectionHeadViewHeader");
        registerClassForSupplementaryView<CollectionReusableView>(CollectionViewFlowLayout::elementKindSectionFooter, "collectionHeadViewFooter");
    }
};

std::string footerText(const Button& b) { return PagedListFooter::text(b); }
bool spinning(Button& b) { return std::dynamic_pointer_cast<ActivityIndicator>(b.viewWithTag(PagedListFooter::spinnerTag))->isAnimating(); }

} // namespace

class PagedListsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::useManual();
        window = std::make_shared<Window>();
        window->makeKeyAndVisible();
        table = std::make_shared<BaseTableView>(Rect {0, 0, 375, 600}, TableViewStyle::Plain);
        table->setPullDownBlock([this](BaseTableView&) { ++pullDowns; });
        table->setPullUpBlock([this](BaseTableView&) { ++pullUps; });
        table->setLoadingBlock([this](BaseTableView&) { ++loadingAsks; });
        window->addSubview(table);
    }
    void TearDown() override { Clock::useReal(); }

    std::shared_ptr<Grid> makeGrid(int items)
    {
        auto flow = std::make_shared<CollectionViewFlowLayout>();
        flow->itemSize = {100, 100};
        flow->minimumLineSpacing = 0;
        flow->minimumInteritemSpacing = 0;
        auto grid = std::make_shared<Grid>(Rect {0, 0, 375, 600}, flow);
        fill(*grid->dataList(), items);
        grid->setPullDownBlock([this](BaseCollectionView&) { ++pullDowns; });
        grid->setPullUpBlock([this](BaseCollectionView&) { ++pullUps; });
        table->removeFromSuperview();
        window->addSubview(grid);
        grid->reloadData();
        grid->layoutIfNeeded();
        return grid;
    }

    test::TemporaryHome home;
    std::shared_ptr<Window> window;
    std::shared_ptr<BaseTableView> table;
    int pullDowns = 0, pullUps = 0, loadingAsks = 0;
};

TEST_F(PagedListsTest, TheFooterSaysLoadingUntilThePageArrivesAndNoMoreWhenNoneWill)
{
    auto pullUp = std::make_shared<BasePullUpTableView>(Rect {0, 0, 375, 600}, TableViewStyle::Grouped);
    auto grid = makeGrid(3);
    std::vector<Button*> footers {table->moreButton().get(), pullUp->moreButton().get(), grid->moreButton().get()};
    for (auto* f : footers) {
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(footerText(*f), "正在加载");
        EXPECT_TRUE(spinning(*f));
        EXPECT_FALSE(f->isHidden());
        EXPECT_TRUE(f->isEnabled());
        EXPECT_EQ(f->frame().size, (Size {375, 40}));
        // The label and the spinner stand centred together.
        auto label = f->viewWithTag(PagedListFooter::labelTag);
        auto spinner = f->viewWithTag(PagedListFooter::spinnerTag);
        EXPECT_NEAR(label->frame().midX(), 187.5, 1e-9);
        EXPECT_NEAR(label->frame().midY(), 20, 1e-9);
        EXPECT_NEAR(spinner->frame().maxX(), label->frame().x() - 5, 1e-9);
    }
    EXPECT_EQ(table->tableFooterView(), table->moreButton());
    grid->removeFromSuperview();
    window->addSubview(table);

    struct Case {
        int rows;
        bool isMore;
        bool hidden;
    };
    const Case cases[] = {{0, true, true}, {5, false, true}, {5, true, false}};
    for (auto& c : cases) {
        fill(*table->dataList(), c.rows);
        table->setIsMore(c.isMore);
        table->showNoMoreContent();
        table->stopLoading();
        EXPECT_EQ(table->moreButton()->isHidden(), c.hidden) << c.rows << " rows, more " << c.isMore;
        if (!c.hidden) {
            EXPECT_EQ(footerText(*table->moreButton()), "正在加载");
            EXPECT_TRUE(table->moreButton()->isEnabled());
            EXPECT_TRUE(spinning(*table->moreButton()));
        }
    }

    // "No more" shows even on an empty list, and a tap on it does nothing.
    fill(*table->dataList(), 0);
    table->reloadData();
    table->showNoMoreContent();
    EXPECT_FALSE(table->moreButton()->isHidden());
    EXPECT_EQ(footerText(*table->moreButton()), "没有更多内容了");
    EXPECT_FALSE(spinning(*table->moreButton()));
    table->layoutIfNeeded();
    driver::tap(*table->moreButton());
    EXPECT_EQ(pullUps, 0);
    table->setIsMore(true);
    fill(*table->dataList(), 3);
    table->stopLoading();
    table->reloadData();
    table->layoutIfNeeded();
    EXPECT_TRUE(driver::tap(*table->moreButton()));
    EXPECT_EQ(pullUps, 1);
    EXPECT_FALSE(table->moreButton()->isEnabled()) << "loading: taps wait for the next page";
    table->showProfileCenterNoProblemStatus();
    EXPECT_EQ(footerText(*table->moreButton()), "还没有任何问题噢");
}

TEST_F(PagedListsTest, ADecelerationRestingOnePointShortDoesNotLoadAndHalfAPointShortDoes)
{
    fill(*table->dataList(), 20); // 880 points of rows and the 40-point footer
    auto header = std::make_shared<View>(Rect {0, 0, 375, 5000});
    table->setTableHeaderView(header);
    table->reloadData();
    auto flick = [&] {
        table->setContentOffset({0, 0});
        driver::drag({187, 500}, {187, 300}, 0.1, 5);
        RunLoop::main().advance(6);
    };
    flick(); // with the end far away: where does this flick come to rest?
    double rest = table->contentOffset().y;
    ASSERT_GT(rest, 500);
    ASSERT_EQ(pullUps, 0);
    // A drag let go without deceleration never loads (here, nowhere near the end).
    auto& d = TouchDispatcher::shared();
    d.touchDown(3, {187, 300});
    for (int y = 280; y >= 200; y -= 20) {
        RunLoop::main().advance(0.05);
        d.touchMove(3, {187, double(y)});
    }
    RunLoop::main().advance(0.5);
    d.touchUp(3, {187, 200});
    RunLoop::main().advance(3);
    EXPECT_EQ(table->contentOffset().y, rest + 100);
    EXPECT_EQ(pullUps, 0);

    struct Case {
        double shortBy;
        int loads;
    };
    for (auto c : {Case {1, 0}, Case {0.5, 1}, Case {0, 1}}) {
        pullUps = 0;
        // Make the content end exactly that far below where the flick rests.
        header->setFrame({0, 0, 375, rest + 600 + c.shortBy - 920});
        table->setTableHeaderView(header);
        table->reloadData();
        flick();
        EXPECT_EQ(table->contentOffset().y, rest) << c.shortBy;
        EXPECT_EQ(pullUps, c.loads) << c.shortBy << " points short";
    }

    // Content shorter than the list: every deceleration that ends loads.
    table->setTableHeaderView(nullptr);
    fill(*table->dataList(), 2);
    table->reloadData();
    pullUps = 0;
    flick();
    EXPECT_EQ(pullUps, 1);
}

TEST_F(PagedListsTest, ACollectionDragEndingAtTheEndDoesNotLoadAndOnePointPastDoes)
{
    auto grid = makeGrid(30); // ten lines of three: 1000 points, a 1-point header and footer
    ASSERT_EQ(grid->contentSize().height, 1002);
    const double end = 1002 - 600;
    struct Case {
        double fingerTravel;
        double offset;
        int loads;
    };
    // Past the end the content follows the finger at half speed.
    const Case cases[] = {{end, end, 0}, {end + 2, end + 1, 1}};
    for (auto& c : cases) {
        grid->setContentOffset({0, 0});
        pullUps = 0;
        TouchDispatcher::shared().touchDown(9, {187, 590});
        for (int i = 1; i <= 10; ++i) {
            RunLoop::main().advance(0.1);
            TouchDispatcher::shared().touchMove(9, {187, 590 - c.fingerTravel * i / 10});
        }
        EXPECT_DOUBLE_EQ(grid->contentOffset().y, c.offset);
        TouchDispatcher::shared().touchUp(9, {187, 590 - c.fingerTravel});
        EXPECT_EQ(pullUps, c.loads) << c.fingerTravel;
        RunLoop::main().advance(3);
        EXPECT_EQ(pullUps, c.loads) << "the end of the deceleration does nothing";
    }
}

// A grid's refresh header is as wide as the grid, its arrow in the middle (it grew by the whole
// width when its section header was placed, which put the arrow at the grid's right edge).
TEST_F(PagedListsTest, AGridsRefreshHeaderIsAsWideAsTheGrid)
{
    auto grid = makeGrid(6);
    auto header = grid->refreshHeaderView();
    ASSERT_TRUE(header);
    header->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(header->frame().width(), grid->frame().width());
    EXPECT_NEAR(header->arrowView()->frame().midX(), grid->frame().width() / 2, 0.5);
}

TEST_F(PagedListsTest, LaunchingARefreshRunsThePullDownOnceAndHoldsTheSixtyPointInset)
{
    fill(*table->dataList(), 30);
    table->reloadData();
    table->layoutIfNeeded();
    table->lanuchRefreshing();
    EXPECT_EQ(table->contentOffset().y, -80);
    RunLoop::main().advance(1);
    EXPECT_EQ(pullDowns, 1);
    EXPECT_EQ(table->refreshHeaderView()->state(), RefreshHeaderView::State::Loading);
    EXPECT_EQ(table->contentInset().top, 60);
    EXPECT_EQ(table->contentOffset().y, -60);

    // The screen reports the page: the inset goes in 0.3 s and the header returns to normal.
    table->doneLoadingTableViewData();
    EXPECT_EQ(table->refreshHeaderView()->state(), RefreshHeaderView::State::Normal);
    RunLoop::main().advance(0.3);
    EXPECT_EQ(table->contentInset().top, 0);
    EXPECT_EQ(table->contentOffset().y, 0);

    // While reloading, a launch starts again from scratch.
    table->reloadTableViewDataSource();
    table->lanuchRefreshing();
    RunLoop::main().advance(1);
    EXPECT_EQ(pullDowns, 2);
    EXPECT_FALSE(table->reloading());

    auto grid = makeGrid(30);
    pullDowns = 0;
    grid->lanuchRefreshing();
    RunLoop::main().advance(1);
    EXPECT_EQ(pullDowns, 1);
    EXPECT_EQ(grid->contentInset().top, 60);
}

TEST_F(PagedListsTest, PullingDownPastSixtyFivePointsRefreshesAndAsksWhetherALoadRuns)
{
    fill(*table->dataList(), 30);
    table->reloadData();
    table->layoutIfNeeded();
    // 128 points of finger travel pull the list down 64 points: not far enough.
    driver::drag({187, 100}, {187, 228}, 1.0, 16);
    EXPECT_EQ(pullDowns, 0);
    RunLoop::main().advance(2);
    EXPECT_GT(loadingAsks, 0) << "asked on every movement of the drag and at its end";

    loadingAsks = 0;
    driver::drag({187, 100}, {187, 300}, 1.0, 20); // 100 points down
    EXPECT_EQ(pullDowns, 1);
    EXPECT_GE(loadingAsks, 20);
    EXPECT_EQ(table->refreshHeaderView()->state(), RefreshHeaderView::State::Loading);
    RunLoop::main().advance(2);
    EXPECT_EQ(table->contentInset().top, 60);

    // Still loading (the screen never said reloading): another long pull refreshes again, and
    // it is the screen's guard flag that keeps a second request from starting.
    driver::drag({187, 100}, {187, 300}, 1.0, 20);
    EXPECT_EQ(pullDowns, 2);
}

// A refresh that ends while the released list is still springing back (a quick reply) leaves
// it at its top, not held 60 points down with nothing loading.
TEST_F(PagedListsTest, ARefreshEndingWhileTheListSpringsBackLeavesItAtItsTop)
{
    for (bool grid : {false, true}) {
        SCOPED_TRACE(grid ? "grid" : "table");
        std::shared_ptr<ScrollView> list;
        std::function<void()> done;
        if (grid) {
            auto g = makeGrid(30);
            g->setPullDownBlock([&](BaseCollectionView& self) { done = [&self] { self.doneLoadingTableViewData(); }; });
            list = g;
        } else {
            fill(*table->dataList(), 30);
            table->reloadData();
            table->layoutIfNeeded();
            table->setPullDownBlock([&](BaseTableView& self) { done = [&self] { self.doneLoadingTableViewData(); }; });
            list = table;
        }
        driver::drag({187, 100}, {187, 300}, 0.3, 10); // a quick pull of 100 points
        ASSERT_TRUE(done) << "refreshing";
        RunLoop::main().advance(0.05);
        done(); // the page is there while the list still moves
        RunLoop::main().advance(3);
        EXPECT_EQ(list->contentInset().top, 0);
        EXPECT_EQ(list->contentOffset().y, 0);
    }
}

TEST_F(PagedListsTest, LoggingOutEmptiesTheTablesButNotTheCollections)
{
    auto pullUp = std::make_shared<BasePullUpTableView>(Rect {0, 0, 375, 600}, TableViewStyle::Grouped);
    auto grid = makeGrid(6);
    fill(*table->dataList(), 4);
    fill(*pullUp->dataList(), 4);
    table->reloadData();
    pullUp->reloadData();
    EXPECT_EQ(table->numberOfRowsInSection(0), 4u);
    NotificationCenter::defaultCenter().post(Notifications::loutOutClearDataSource);
    EXPECT_TRUE(table->dataList()->empty());
    EXPECT_TRUE(pullUp->dataList()->empty());
    EXPECT_EQ(table->numberOfRowsInSection(0), 0u) << "and reloaded";
    EXPECT_EQ(pullUp->numberOfRowsInSection(0), 0u);
    EXPECT_EQ(grid->dataList()->size(), 6u);
    EXPECT_EQ(grid->numberOfItemsInSection(0), 6u);

    // A list that is gone hears nothing.
    pullUp.reset();
    NotificationCenter::defaultCenter().post(Notifications::loutOutClearDataSource);
}

TEST(PagedLoadTest, AFirstPageMakesEveryOlderLoadStaleAndGatesFurtherPages)
{
    PagedLoad load;
    EXPECT_FALSE(load.isLoading());
    auto first = load.startFirstPage();
    EXPECT_FALSE(load.startFurtherPage()) << "no further page while the first page is out";
    EXPECT_TRUE(load.end(first));

    auto more = load.startFurtherPage();
    ASSERT_TRUE(more);
    EXPECT_FALSE(load.startFurtherPage()) << "one further page at a time";
    auto pulled = load.startFirstPage(); // a pull-down while the further page is out
    EXPECT_FALSE(load.isCurrent(*more));
    EXPECT_FALSE(load.end(*more)) << "the older page's reply changes nothing";
    EXPECT_TRUE(load.isFirstPageOut()) << "and does not open the gate of the newer load";
    EXPECT_TRUE(load.end(pulled));
    EXPECT_FALSE(load.isLoading());

    auto again = load.startFurtherPage();
    ASSERT_TRUE(again);
    load.cancel();
    EXPECT_FALSE(load.end(*again));
    EXPECT_TRUE(load.startFurtherPage()) << "a cancel leaves nothing out";
}
