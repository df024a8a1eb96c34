#include "Kit/Core/FileLock.h"
#include "Kit/Core/Files.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Lists/CollectionReusableView.h"
#include "Kit/UI/Lists/CollectionViewFlowLayout.h"
#include "Kit/UI/Views/Screen.h"
#include "Main/Search/HotSearchCollectionView.h"
#include "Main/Search/HotSearchCollectionViewFlowLayout.h"
#include "Main/Search/ResultCollectionCell.h"
#include "Main/Search/ResultCollectionViewFlowLayout.h"
#include "Main/Search/SearchCategoryCell.h"
#include "Main/Search/SearchCategoryCollectionView.h"
#include "Main/Search/SearchHistory.h"
#include "Main/Search/SearchViewController.h"
#include "Main/Support/TextMeasuring.h"
#include "Support/ChildProcess.h"
#include "Support/KeptFilePlaces.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <thread>

using namespace mirel;

namespace {

// Every word 30 points wide.
class FixedWidths : public HotSearchCollectionViewFlowLayoutDelegate {
public:
    double heightForItemAtIndexPath(kit::CollectionView&, HotSearchCollectionViewFlowLayout&, const kit::IndexPath&) override { return 30; }
};

struct ProfileGuard {
    ~ProfileGuard() { kit::Screen::main().setProfile(kit::Screen::defaultProfile()); }
};

} // namespace

// The gap between hot words follows the display mode, the large phones included.
TEST(SearchViewsTest, HotWordGapFollowsTheDisplayMode)
{
    struct Case {
        std::optional<kit::Size> mode;
        bool pad;
        double gap;
    };
    const Case cases[] {
        {kit::Size {640, 1136}, false, 35}, {kit::Size {640, 960}, false, 35}, {kit::Size {750, 1334}, false, 50},
        {kit::Size {1242, 2208}, false, 65}, {kit::Size {1125, 2001}, false, 65}, {kit::Size {750, 1334}, true, 65},
        {std::nullopt, false, 35}, {std::nullopt, true, 65},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HotSearchCollectionViewFlowLayout::interItemSpacingFor(c.mode, c.pad), c.gap);

    // The profiles named after those modes give their gap when the page lays out.
    ProfileGuard guard;
    for (auto [name, gap] : {std::pair {"414x736", 65.0}, {"375x667-zoomed", 65.0}, {"375x667", 50.0}, {"320x568", 35.0}}) {
        kit::Screen::main().setProfile(*kit::Screen::profileNamed(name));
        auto layout = std::make_shared<HotSearchCollectionViewFlowLayout>();
        auto page = std::make_shared<HotSearchCollectionView>(kit::Rect {0, 0, 320, 120}, layout);
        page->reloadData();
        EXPECT_EQ(layout->interItemSpacing(), gap) << name;
    }
}

// Twelve words are dealt to three rows in turn, four to a row 35 apart on a 320-point phone,
// from 15 at the left; a shorter page fills its rows from the first.
TEST(SearchViewsTest, HotWordsAreDealtToThreeRows)
{
    ProfileGuard guard;
    kit::Screen::main().setProfile(*kit::Screen::profileNamed("320x568"));
    auto widths = std::make_shared<FixedWidths>();
    for (std::size_t count : {12u, 4u}) {
        auto layout = std::make_shared<HotSearchCollectionViewFlowLayout>();
        layout->setDelegate(widths);
        auto page = std::make_shared<HotSearchCollectionView>(kit::Rect {0, 0, 320, 120}, layout);
        for (std::size_t i = 0; i < count; ++i)
            page->dataList().push_back(std::make_shared<HotSearchModel>());
        page->reloadData();
        for (std::size_t i = 0; i < count; ++i) {
            auto a = layout->layoutAttributesForItemAtIndexPath({0, i});
            ASSERT_TRUE(a);
            EXPECT_EQ(a->frame, (kit::Rect {15 + (i / 3) * (30 + 35.0), 40.0 * (i % 3), 30, 40})) << count << " " << i;
        }
        EXPECT_EQ(layout->collectionViewContentSize(), (kit::Size {320, 120})) << "a page never scrolls";
    }
}

// Cards go to the columns in turn and stack from their own column's top; a taller card moves
// only its own column down.
TEST(SearchViewsTest, ResultCardsStackPerColumn)
{
    const double W = 320, w = (W - 44) / 3;
    auto one = placeResultCards(W, {{w + 24}});
    EXPECT_EQ(one.frames[0][0], (kit::Rect {11, 10, w, w + 24}));
    EXPECT_EQ(one.contentHeight, 10 + w + 24 + 11);

    auto four = placeResultCards(W, {{w + 24, w + 40, w + 24, w + 24}});
    EXPECT_EQ(four.frames[0][1].x(), 11 + w + 11);
    EXPECT_EQ(four.frames[0][2].x(), 11 + 2 * (w + 11));
    EXPECT_EQ(four.frames[0][3], (kit::Rect {11, 10 + w + 24 + 11, w, w + 24})) << "the fourth under the first";
    EXPECT_EQ(four.contentHeight, 10 + 2 * (w + 24 + 11)) << "the first column is now the tallest";

    EXPECT_EQ(placeResultCards(W, {}).contentHeight, 0);
}

// The card height the screen answers: one line w + 24, more lines w + the text height + 14, and
// a title with no text counts as one line (no division by zero).
TEST(SearchViewsTest, ResultCardHeightCountsTitleLines)
{
    const double W = kit::Screen::main().bounds().width(), w = (W - 44) / 3;
    EXPECT_EQ(ResultCollectionCell::titleLines("", w), 1);
    EXPECT_EQ(ResultCollectionCell::titleLines("熊猫头", w), 1);
    const std::string longTitle = "熊猫头·你说啥我听不见你说啥我听不见你说啥我听不见";
    EXPECT_GE(ResultCollectionCell::titleLines(longTitle, w), 2);

    auto cell = std::make_shared<ResultCollectionCell>(kit::Rect {0, 0, w, w + 24});
    for (const std::string& title : {std::string(), std::string("熊猫头"), longTitle}) {
        auto model = std::make_shared<TemplateModel>();
        model->title = title;
        cell->setTemplateModel(model);
        cell->setNeedsLayout();
        cell->layoutIfNeeded();
        const kit::Rect label = cell->titleLabel()->frame();
        EXPECT_EQ(label.width(), w - 20) << title;
        if (title == longTitle) {
            EXPECT_EQ(label.x(), 10);
            EXPECT_NEAR(label.y(), w + 7, 1e-9);
        } else {
            EXPECT_NEAR(label.y() + label.height() / 2, w + 12, 1e-9) << "centred in the band: " << title;
        }
    }
}

// History rules: a typed word drops the oldest entry first once there are nine, whether or not it
// is already in the list; a chosen word only moves to the front.
TEST(SearchViewsTest, HistoryRules)
{
    auto nine = [] {
        std::vector<std::string> h;
        for (int i = 1; i <= 9; ++i)
            h.push_back("w" + std::to_string(i));
        return h;
    };
    auto h = nine();
    SearchViewController::addTypedWord(h, "w3");
    EXPECT_EQ(h, (std::vector<std::string> {"w3", "w1", "w2", "w4", "w5", "w6", "w7", "w8"}));
    h = nine();
    SearchViewController::addTypedWord(h, "w9"); // the oldest itself: dropped, then put first
    EXPECT_EQ(h.size(), 9u);
    EXPECT_EQ(h.front(), "w9");
    h = nine();
    SearchViewController::addChosenWord(h, "new");
    EXPECT_EQ(h.size(), 10u) << "hot words take the list past nine";
    SearchViewController::addTypedWord(h, "typed");
    EXPECT_EQ(h.size(), 10u) << "the next typed search drops one entry only";
    EXPECT_EQ(h.front(), "typed");
    EXPECT_EQ(h.back(), "w8");
    std::vector<std::string> empty;
    SearchViewController::addTypedWord(empty, "  ");
    EXPECT_EQ(empty, (std::vector<std::string> {"  "})) << "spaces are a word, kept as typed";
}

// Two windows on one home, each with the history it read: a word searched in one stays when the
// other searches, and a history cleared in one is not brought back by the other.
TEST(SearchViewsTest, TwoWindowsKeepEachOthersSearches)
{
    kit::test::TemporaryHome home;
    SearchHistory a, b;
    a.addTyped("old");
    a.load();
    b.load();
    b.addTyped("猫");
    a.addChosen("狗");
    EXPECT_EQ(a.words(), (std::vector<std::string> {"狗", "猫", "old"}));
    SearchHistory reader;
    reader.load();
    EXPECT_EQ(reader.words(), a.words());
    b.clear();
    a.addTyped("鱼");
    reader.load();
    EXPECT_EQ(reader.words(), (std::vector<std::string> {"鱼"}));
}

// The history is a kept file: a folder or a link in its lock's place is set aside and said, and
// the word is kept.
TEST(SearchViewsTest, AFolderOrLinkInTheHistorysLockPlaceIsSetAsideAndTheWordKept)
{
    for (kit::test::NotAFile kind : kit::test::kNotAFiles) {
        SCOPED_TRACE(kit::test::describe(kind));
        kit::test::TemporaryHome home;
        const auto lock = kit::FileLock::lockPathFor(SearchHistory::filePath());
        kit::test::putInPlace(kind, lock);
        SearchHistory history;
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(history.addTyped("猫"));
        const std::string said = ::testing::internal::GetCapturedStderr();
        kit::test::expectSetAside(kind, lock, said);
        SearchHistory reader;
        reader.load();
        EXPECT_EQ(reader.words(), (std::vector<std::string> {"猫"}));
    }
}

// Without its lock (here a lock file the process may not open) a search is not written: the list
// that process holds may be older than the file, and would go over what another window searched.
// The refusal is said, and the file stays as it was.
TEST(SearchViewsTest, WithoutItsLockTheHistoryIsNotWritten)
{
    auto writer = kit::test::builtProgram("paused-write");
    ASSERT_TRUE(writer) << "paused-write is built with this test program";
    kit::test::TemporaryHome home;
    SearchHistory before;
    ASSERT_TRUE(before.addTyped("old"));
    const auto file = SearchHistory::filePath();
    const auto bytes = kit::readFile(file);
    kit::test::openToEveryone(home.path());
    std::filesystem::permissions(kit::FileLock::lockPathFor(file), std::filesystem::perms::none);
    auto command = kit::test::withoutPrivileges({writer->string(), home.path().string(), "--search-word", "猫"});
    if (!command)
        GTEST_SKIP() << "root cannot run a process without its rights here (no setpriv)";
    kit::test::ChildProcess other(*command);
    EXPECT_EQ(other.wait(30), 1) << other.output();
    EXPECT_NE(other.output().find("the search history could not be kept: cannot lock"), std::string::npos) << other.output();
    EXPECT_EQ(kit::readFile(file), bytes);
}

// Promise: every word any process searches is kept, whatever the processes on one home do at the
// same time. A process in the middle of writing the history holds it: another's search waits
// and adds to what it wrote. Two processes searching together, the lock's place a folder at
// first (which one of them sets aside), keep every word of both.
TEST(SearchViewsTest, TwoProcessesKeepEveryWord)
{
    auto writer = kit::test::builtProgram("paused-write");
    ASSERT_TRUE(writer) << "paused-write is built with this test program";
    {
        kit::test::TemporaryHome home;
        const auto lock = kit::FileLock::lockPathFor(SearchHistory::filePath());
        kit::test::putInPlace(kit::test::NotAFile::Folder, lock);
        kit::test::ChildProcess other({writer->string(), home.path().string(), "--search-word", "精华"});
        ASSERT_TRUE(other.waitForLine("in flight ", 30)) << other.output();
        SearchHistory mine;
        mine.load();
        std::atomic<bool> searched {false}, kept {false};
        std::thread search([&] {
            kept = mine.addChosen("掌门推荐");
            searched = true;
        });
        struct stat held {};
        ASSERT_EQ(::stat(lock.c_str(), &held), 0);
        // Until this search has either gone through or stands waiting for the lock; the bound
        // only keeps a broken build from hanging here.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!searched && !kit::test::someoneWaitsForTheLock(held.st_ino) && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_FALSE(searched) << "a search went through while another process was writing the history";
        other.signal(SIGUSR1);
        EXPECT_EQ(other.wait(30), 0) << other.output();
        search.join();
        EXPECT_TRUE(kept);
        SearchHistory reader;
        reader.load();
        EXPECT_EQ(reader.words(), (std::vector<std::string> {"掌门推荐", "精华"}));
    }
    {
        kit::test::TemporaryHome home;
        kit::test::putInPlace(kit::test::NotAFile::Folder, kit::FileLock::lockPathFor(SearchHistory::filePath()));
        constexpr int count = 50;
        std::vector<std::unique_ptr<kit::test::ChildProcess>> searchers;
        for (const char* prefix : {"甲", "乙"}) {
            searchers.push_back(std::make_unique<kit::test::ChildProcess>(
                std::vector<std::string> {writer->string(), home.path().string(), "--search-words", prefix, std::to_string(count)}));
            ASSERT_TRUE(searchers.back()->waitForLine("ready", 30)) << searchers.back()->output();
        }
        for (auto& searcher : searchers)
            searcher->signal(SIGUSR1);
        for (auto& searcher : searchers)
            EXPECT_EQ(searcher->wait(60), 0) << searcher->output();
        SearchHistory reader;
        reader.load();
        const std::set<std::string> words(reader.words().begin(), reader.words().end());
        EXPECT_EQ(reader.words().size(), 2u * count);
        for (const char* prefix : {"甲", "乙"})
            for (int n = 1; n <= count; ++n)
                EXPECT_TRUE(words.contains(std::string(prefix) + "-" + std::to_string(n))) << prefix << n;
    }
}

// Seven labels: two rows; separators after every tile but the fourth. A reused header holds one
// icon, one title and one line, and the fifth category's icon is the first's again; one category
// of four labels is 38 + 40 + 0.1 high.
TEST(SearchViewsTest, CategoryGridTilesAndHeaders)
{
    auto layout = std::make_shared<kit::CollectionViewFlowLayout>();
    const double W = kit::Screen::main().bounds().width();
    auto gridPtr = std::make_shared<SearchCategoryCollectionView>(kit::Rect {0, 0, W, 2000}, layout);
    auto& grid = *gridPtr;
    for (int c = 0; c < 5; ++c) {
        auto category = std::make_shared<CategoryPageModel>();
        category->name = "分类" + std::to_string(c);
        for (int l = 0; l < (c == 0 ? 7 : 4); ++l) {
            auto label = std::make_shared<CategoryCoverModel>();
            label->name = "标签" + std::to_string(l);
            category->tagListArr.push_back(label);
        }
        grid.dataList().push_back(category);
    }
    grid.reloadData();
    grid.layoutIfNeeded();
    for (std::size_t i = 0; i < 7; ++i) {
        auto cell = std::dynamic_pointer_cast<SearchCategoryCell>(grid.cellForItemAtIndexPath(kit::IndexPath {0, i}));
        ASSERT_TRUE(cell);
        cell->layoutIfNeeded();
        EXPECT_EQ(cell->vLine()->isHidden(), i == 3) << i;
        EXPECT_EQ(cell->frame().y(), i < 4 ? 38 : 78) << i;
    }
    const std::string header = kit::CollectionViewFlowLayout::elementKindSectionHeader;
    auto first = grid.viewForSupplementaryElementOfKind(grid, header, {4, 0});
    auto again = grid.viewForSupplementaryElementOfKind(grid, header, {4, 0});
    auto icon = std::dynamic_pointer_cast<kit::ImageView>(again->viewWithTag(SearchCategoryCollectionView::headerIconTag));
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->image(), kit::Image::named("search_s1.png"));
    std::size_t tagged = 0;
    for (const auto& v : again->subviews())
        tagged += v->tag() >= SearchCategoryCollectionView::headerIconTag && v->tag() <= SearchCategoryCollectionView::headerTitleTag;
    EXPECT_EQ(tagged, 3u);

    auto single = std::make_shared<SearchCategoryCollectionView>(kit::Rect {0, 0, W, 100}, std::make_shared<kit::CollectionViewFlowLayout>());
    single->dataList().push_back(grid.dataList()[1]);
    single->reloadData();
    EXPECT_NEAR(single->collectionViewLayout()->collectionViewContentSize().height, 38 + 40 + 0.1, 1e-9);
}
