/*
 * Checks the picture keyboard at three levels: the paging arithmetic, the table on screen, and the
 * segment bar with its touch handling. The paging tests work on plain lists and need no window or
 * store. The table tests share a fixture that fills the three local stores, builds the table from
 * them inside a window, and notes delegate callbacks in an Owner. Stores must be filled before the
 * table reads them, and a layout pass must follow before cells are looked up. The segment test
 * does its own clock and window setup.
 */
#include "Kit/Core/Clock.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Testing/Driver.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Views/TouchDispatcher.h"
#include "Kit/UI/Views/Window.h"
#include "Main/Keyboard/FaceSegment.h"
#include "Main/Keyboard/KeyBoardPages.h"
#include "Main/Keyboard/KeyBoardTableView.h"
#include "Main/Store/SQLiteManager.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace mirel;

namespace {

// Numbers the names from zero, so urls(3, "r") gives r0.png, r1.png and r2.png. Stored in that
// order, the highest number is the newest picture.
std::vector<std::string> urls(std::size_t n, const std::string& prefix)
{
    std::vector<std::string> out;
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(prefix + std::to_string(i) + ".png");
    return out;
}

// Reduces pages to their tile counts, so one vector comparison checks both the number of pages and
// where they were cut.
std::vector<std::size_t> pageSizes(const EmojiFacePages& pages)
{
    std::vector<std::size_t> out;
    for (auto& p : pages)
        out.push_back(p.size());
    return out;
}

} // namespace

TEST(KeyBoardPagesTest, CutsEachListIntoPagesOfEight)
{
    struct Case {
        std::size_t pictures;
        std::vector<std::size_t> recent; // tiles per page, the add tile included
        std::vector<std::size_t> others;
    };
    // The add tile takes one of the eight places on the first recent page, so recent lists hold
    // one tile more than the others. With 8 pictures that makes 9 tiles, cut 8 and 1, against a
    // single full page. With 100 it makes 101, twelve full pages and 5, against twelve and 4. No
    // pictures still gives one recent page, but no page at all for other lists.
    const Case cases[] = {
        {0, {1}, {}},
        {1, {2}, {1}},
        {7, {8}, {7}},
        {8, {8, 1}, {8}},
        {9, {8, 2}, {8, 1}},
        {100, {8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 5}, {8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pictures);
        auto list = urls(c.pictures, "p");
        auto recent = KeyBoardPages::recentPages(list);
        auto others = KeyBoardPages::listPages(list);
        EXPECT_EQ(pageSizes(recent), c.recent);
        EXPECT_EQ(pageSizes(others), c.others);
        // The add tile leads the first recent page; the pictures follow in order, unchosen.
        ASSERT_FALSE(recent.empty());
        EXPECT_EQ(recent[0][0]->addLocalPhoto, EmojiFaceModel::addTileMarker);
        // Collects the picture tiles across page breaks and passes over the add tile, so a picture
        // lost, doubled or moved at a cut makes the comparison with the input fail.
        std::vector<std::string> order;
        for (auto& page : recent)
            for (auto& tile : page)
                if (tile->addLocalPhoto.empty()) {
                    order.push_back(tile->imgUrl);
                    EXPECT_TRUE(tile->selectViewHide);
                }
        EXPECT_EQ(order, list);
    }
    // Pictures the owner holds come already ticked.
    auto pages = KeyBoardPages::listPages(urls(3, "p"), [](const std::string& u) { return u == "p1.png"; });
    // The flag says whether the tick is hidden, so it is false for p1.png, the one address the
    // predicate accepts.
    EXPECT_TRUE(pages[0][0]->selectViewHide);
    EXPECT_FALSE(pages[0][1]->selectViewHide);
}

TEST(KeyBoardPagesTest, PagesMapToSectionsByTheRowsTheTableShows)
{
    // Recent 2 pages, favourites empty (one row with its note), made 3 pages.
    auto rows = KeyBoardPages::rowCounts(2, 0, 3);
    EXPECT_EQ(rows, (std::array<std::size_t, 3> {2, 1, 3}));
    // Rows of 2, 1 and 3 put pages 0 and 1 in section 0, page 2 in section 1, and pages 3 to 5 in
    // section 2. Counting the empty list as zero rows would shift the last section forward by one
    // page.
    const int expected[] = {0, 0, 1, 2, 2, 2};
    for (std::size_t page = 0; page < std::size(expected); ++page)
        EXPECT_EQ(KeyBoardPages::sectionForPage(page, rows), expected[page]) << page;
}

class PictureKeyboardTest : public ::testing::Test {
protected:
    struct Owner : KeyBoardFaceViewDelegate {
        std::vector<std::string> clicks;
        int adds = 0;
        std::vector<std::int64_t> pages;
        void keyBoardFaceViewClick(const std::string& imgUrl, KeyBoardCollectionViewCell& cell) override
        {
            clicks.push_back(imgUrl);
            // The model is flipped first and the view then copies it, so the two agree when the
            // cell is laid out again.
            cell.emojiFaceModel->selectViewHide = !cell.emojiFaceModel->selectViewHide;
            cell.selectView->setHidden(cell.emojiFaceModel->selectViewHide);
        }
        void scroviewDidEndDecelerat(std::int64_t page, KeyBoardTableView&) override { pages.push_back(page); }
        void addLocalPhotoDone() override { ++adds; }
    };

    void SetUp() override
    {
        kit::Clock::useManual();
        window = std::make_shared<kit::Window>();
        window->makeKeyAndVisible();
        area = std::make_shared<kit::View>(kit::Rect {0, 300, 375, 216});
        window->addSubview(area);
        auto& store = SQLiteManager::shareSQLiteManager();
        // The temporary home is a fixture member, so it already exists when the databases are
        // opened here. If one fails to open, the test body is skipped but TearDown still restores
        // the real clock.
        ASSERT_TRUE(store.initNearByDatabase() && store.initMyFavoriteDatabase() && store.initMadeDatabase());
    }
    void TearDown() override { kit::Clock::useReal(); }

    // Stores the pictures, then builds and fills the table, then lays it out. The delegate is set
    // before filling, and the final layout gives the tests rows and cells to find.
    std::shared_ptr<KeyBoardTableView> keyboard(std::size_t recent, std::size_t favorites, std::size_t made)
    {
        auto& store = SQLiteManager::shareSQLiteManager();
        for (auto& u : urls(recent, "r"))
            store.updateNearBy({u, u, nullptr});
        for (auto& u : urls(favorites, "f"))
            store.updateMyFavoriteManager({u, u, nullptr});
        for (auto& u : urls(made, "m"))
            store.updateMadeManager({u, u, nullptr});
        // Height goes in before width: 216 and 375 here, which yields a table 375 wide and 216
        // high.
        auto table = KeyBoardTableView::makeSideways(area->height(), area->width());
        table->keyBoardFaceViewDelegate = owner;
        area->addSubview(table);
        table->fillFromLocalLists();
        kit::Window::layoutAllWindows();
        return table;
    }

    // The tile showing `url` (or the add tile for ""), among the rows on screen.
    std::shared_ptr<KeyBoardCollectionViewCell> tile(KeyBoardTableView& table, const std::string& url)
    {
        // Lays out first so that the visible rows are current. The result is null when no visible
        // tile matches, which callers must assert before tapping.
        kit::Window::layoutAllWindows();
        for (auto& ip : table.indexPathsForVisibleRows()) {
            auto row = std::dynamic_pointer_cast<KeyBoardTableViewCell>(table.cellForRowAtIndexPath(ip));
            if (!row)
                continue;
            for (auto& c : row->collectionView->visibleCells()) {
                auto t = std::dynamic_pointer_cast<KeyBoardCollectionViewCell>(c);
                // The add tile is recognised by its marker, since it has no picture address to
                // compare.
                if (t && t->emojiFaceModel && (url.empty() ? t->emojiFaceModel->addLocalPhoto == EmojiFaceModel::addTileMarker : t->emojiFaceModel->imgUrl == url))
                    return t;
            }
        }
        return nullptr;
    }

    // Declared first, so it is destroyed last, after the window and views.
    kit::test::TemporaryHome home;
    std::shared_ptr<kit::Window> window;
    std::shared_ptr<kit::View> area;
    std::shared_ptr<Owner> owner = std::make_shared<Owner>();
};

TEST_F(PictureKeyboardTest, TilesReportTapsAndTheAddTileOpensTheAlbum)
{
    auto table = keyboard(3, 0, 0);
    // Three pictures and the add tile fit on one page, and the two empty lists still take one row
    // each.
    EXPECT_EQ(table->rowCounts(), (std::array<std::size_t, 3> {1, 1, 1}));
    // Pages run from left to right across the area.
    EXPECT_DOUBLE_EQ(table->frame().width(), 375);
    EXPECT_DOUBLE_EQ(table->frame().height(), 216);

    auto add = tile(*table, "");
    ASSERT_TRUE(add);
    ASSERT_TRUE(kit::driver::tap(*add));
    EXPECT_EQ(owner->adds, 1);
    EXPECT_TRUE(owner->clicks.empty()) << "the add tile is no picture";

    // The newest picture comes first, right after the add tile.
    auto newest = tile(*table, "r2.png");
    ASSERT_TRUE(newest);
    EXPECT_TRUE(newest->selectView->isHidden());
    ASSERT_TRUE(kit::driver::tap(*newest));
    EXPECT_EQ(owner->clicks, (std::vector<std::string> {"r2.png"}));
    EXPECT_FALSE(newest->selectView->isHidden()) << "the owner ticked it";
    // A relayout keeps the owner's tick.
    newest->setNeedsLayout();
    kit::Window::layoutAllWindows();
    EXPECT_FALSE(newest->selectView->isHidden());
}

TEST_F(PictureKeyboardTest, EmptyListsShowTheirNoteAndPagingReportsTheIndex)
{
    auto table = keyboard(0, 0, 0);
    // Scrolls without animation and lays out at once, so the requested row is on screen when its
    // cell is fetched.
    auto row = [&](std::size_t section) {
        table->scrollToRowAtIndexPath(kit::IndexPath::forRow(0, section), kit::TableViewScrollPosition::Top, false);
        kit::Window::layoutAllWindows();
        return std::dynamic_pointer_cast<KeyBoardTableViewCell>(table->cellForRowAtIndexPath(kit::IndexPath::forRow(0, section)));
    };
    auto favorites = row(1);
    ASSERT_TRUE(favorites);
    EXPECT_FALSE(favorites->noDataLable->isHidden());
    EXPECT_EQ(favorites->noDataLable->text(), "还没有收藏图片");
    auto made = row(2);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->noDataLable->text(), "还没有制作图片");
    // Coming to rest on each page: the empty favourites page still belongs to the favourites.
    for (std::size_t section : {2u, 1u, 0u}) {
        row(section);
        // The callback is invoked by hand, because a jump without animation has no deceleration to
        // end. With one row in each section, the page index equals the section number.
        table->scrollViewDidEndDecelerating(*table);
        ASSERT_FALSE(owner->pages.empty());
        EXPECT_EQ(owner->pages.back(), static_cast<std::int64_t>(section));
        EXPECT_EQ(table->sectionForPage(static_cast<std::size_t>(owner->pages.back())), static_cast<int>(section));
    }
}

TEST(FaceSegmentTest, TouchesSendTheActionEvenAgainWhileTheOwnerMovesTheHighlightQuietly)
{
    kit::Clock::useManual();
    kit::test::TemporaryHome home;
    auto window = std::make_shared<kit::Window>();
    window->makeKeyAndVisible();
    auto segment = std::make_shared<FaceSegment>(std::vector<std::string> {"最近使用", "我的收藏", "我的制作"}, kit::Rect {0, 100, 375, 40},
        kit::Color::rgb255(100, 100, 100));
    window->addSubview(segment);
    int actions = 0;
    segment->addTarget(nullptr, kit::ValueChanged, [&](kit::Control&) { ++actions; });
    // The segment's tiles carry tags counted up from 100.
    auto tileColor = [&](int i) { return segment->viewWithTag(100 + i)->backgroundColor(); };

    // A third of the 375 width is 125, so x 190 falls in the second tile, and y 120 is halfway
    // down the bar.
    kit::driver::tapAt({190, 120});
    EXPECT_EQ(segment->lastSelectedIndex(), 1);
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(tileColor(1), FaceSegment::highlightColor);
    EXPECT_EQ(tileColor(0), FaceSegment::tileColor);
    kit::driver::tapAt({190, 120});
    EXPECT_EQ(actions, 2) << "the same segment again";
    EXPECT_EQ(tileColor(1), FaceSegment::highlightColor);

    segment->setCurrentIndex(0);
    EXPECT_EQ(actions, 2);
    EXPECT_EQ(segment->lastSelectedIndex(), 0);
    EXPECT_EQ(tileColor(0), FaceSegment::highlightColor);
    EXPECT_EQ(tileColor(1), FaceSegment::tileColor);
    kit::Clock::useReal();
}
