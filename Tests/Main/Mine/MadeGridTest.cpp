/*
 * Checks the picture grid against the shared image cache: what it decodes, keeps in memory and
 * shows, and what it reports when touched. A test puts picture files into the cache's disk store,
 * builds a grid over rows that hold keys but no pictures, lets the queued work settle, then
 * inspects cells, rows and cache. The cache, downloader, run loop and clock are shared by the
 * whole process, so the fixture clears up after each test and counters are compared with values
 * taken beforehand. Files have to be stored before the grid is built, because laying out its cells
 * starts the reads.
 */
#include "Kit/Core/Clock.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Graphics/GifEncoder.h"
#include "Kit/Graphics/ImageCatalog.h"
#include "Kit/Graphics/PngCodec.h"
#include "Kit/Net/ImageCache.h"
#include "Kit/Net/ImageDownloader.h"
#include "Kit/Testing/Driver.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Lists/CollectionReusableView.h"
#include "Kit/UI/Lists/CollectionViewFlowLayout.h"
#include "Kit/UI/Views/Screen.h"
#include "Kit/UI/Views/Window.h"
#include "Main/Mine/MadeCollectionView.h"
#include "Main/Preview/PreviewViewController.h"
#include "Main/Screens/BaseNavViewController.h"
#include "Main/Screens/BaseViewController.h"
#include "Main/Support/Common.h"
#include "Support/PictureSupport.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

using namespace mirel;

namespace {

std::string key(int i)
{
    // Zero padding gives every non-negative number a name of the same length: key(7) is 31 zeros,
    // a 7 and ".png", 36 characters, which fits the buffer with its terminator.
    char text[48];
    std::snprintf(text, sizeof text, "%032d.png", i);
    return text;
}

std::vector<std::uint8_t> toBytes(const std::string& s) { return {s.begin(), s.end()}; }

// Puts a picture's file into the cache's disk store only, as a made picture is kept after a
// restart.
void storeOnDisk(const std::string& key, const std::string& bytes)
{
    // The null picture keeps the decoded form out of memory, so a cell that shows this key has to
    // read and decode the file.
    kit::ImageCache::shared().storeImage(nullptr, toBytes(bytes), key);
}

// Records the grid's callbacks in the order they come, so a test can check both how many arrived
// and what each one carried.
struct Listener : MadeCollectionViewSelectDelegate {
    struct Tap {
        std::size_t item;
        bool deleteMode;
    };
    std::vector<Tap> taps;
    int scrolls = 0;
    void madeCollectionViewCurrentSelectedItemAtIndexPath(MadeCollectionView&, const kit::IndexPath& ip, bool deleteMode, MadeCollectionViewCell&) override
    {
        taps.push_back({ip.item(), deleteMode});
    }
    void whenMadeCollectionViewIsSwipingVCDone(MadeCollectionView&) override { ++scrolls; }
};

class MadeGridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock turns manual before any view exists, so that timed work started by the window
        // or the grid follows the time a test advances.
        kit::Clock::useManual();
        root = std::make_shared<BaseViewController>();
        nav = std::make_shared<BaseNavViewController>(root);
        window = std::make_shared<kit::Window>();
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        // The tests reuse key(0), key(1) and so on for different pictures, so one left in memory
        // would be shown by the next test. After the resets, background work is finished first and
        // the main loop run second, because finished work may still have results queued for the
        // main loop. The real clock returns last.
        kit::ImageDownloader::shared().resetForTesting();
        kit::ImageCache::shared().resetForTesting();
        kit::waitForGlobalQueueIdle();
        kit::RunLoop::main().runPending();
        kit::Clock::useReal();
    }

    // Builds a grid inside the root view and returns it settled. List kind, delegate and rows are
    // all set before the reload. Each row gets the same key as address and name and a null
    // picture, so any picture found in a row later was put there by loading.
    std::shared_ptr<MadeCollectionView> grid(const std::vector<std::string>& keys, int kind = 2)
    {
        auto layout = std::make_shared<kit::CollectionViewFlowLayout>();
        layout->sectionInset = {15, 15, 15, 15};
        auto g = std::make_shared<MadeCollectionView>(kit::Rect {0, 0, 375, 500}, layout);
        g->collectType = kind;
        g->madeDelegate = listener;
        for (auto& k : keys)
            g->dataList.push_back(std::make_shared<LocalSaveModelPicModel>(LocalSaveModelPicModel {k, k, nullptr}));
        root->view()->addSubview(g);
        g->reloadData();
        settle();
        return g;
    }

    // Lets the disk reads finish and the cells take their pictures.
    static void settle()
    {
        // One round lays out the cells, which ask for pictures, waits for the background reads,
        // then delivers the results on the main loop. A delivery can start more work, such as
        // making the still copy, hence several rounds. The number is fixed: a longer chain of
        // steps would need more rounds here.
        for (int i = 0; i < 4; ++i) {
            kit::Window::layoutAllWindows();
            kit::waitForGlobalQueueIdle();
            kit::RunLoop::main().runPending();
        }
    }

    static std::vector<std::shared_ptr<MadeCollectionViewCell>> cells(MadeCollectionView& g)
    {
        std::vector<std::shared_ptr<MadeCollectionViewCell>> out;
        // A cell of another class would become a null entry here, and the order is simply that of
        // visibleCells, so a test that needs a certain row sorts the result.
        for (auto& c : g.visibleCells())
            out.push_back(std::dynamic_pointer_cast<MadeCollectionViewCell>(c));
        return out;
    }

    // Declared first, so the temporary home is set up before the other members and removed after
    // them.
    kit::test::TemporaryHome home;
    std::shared_ptr<BaseViewController> root;
    std::shared_ptr<BaseNavViewController> nav;
    std::shared_ptr<kit::Window> window;
    std::shared_ptr<Listener> listener = std::make_shared<Listener>();
};

TEST_F(MadeGridTest, AThousandMadePicturesDecodeOnlyTheVisibleRowsAndMakeEachStillOnce)
{
    auto png = kit::PngCodec::encode(kit::test::makeBitmap(40, 30, [](int, int) { return 0xFF2080C0u; }));
    ASSERT_TRUE(png);
    std::vector<std::string> keys;
    for (int i = 0; i < 1000; ++i) {
        keys.push_back(key(i));
        storeOnDisk(keys.back(), *png);
    }
    // Without this wait a cell could look for its file before it was written, and the counts below
    // would come out short.
    kit::ImageCache::shared().waitForDiskWritesForTesting();

    // Both counters run for the whole process and may already have been raised by other tests, so
    // only the difference from these values counts.
    const long decodes = kit::ImageCache::diskDecodeCount();
    const long stills = MadeCollectionViewCell::stillCopyCount();
    auto g = grid(keys);
    auto shown = cells(*g);
    // Loose limits that don't pin the exact layout. With four 78-point cells to a row and no gap
    // between rows, 500 points show at most seven rows, 28 cells; a grid that built a cell for
    // each of the 1000 rows would fail.
    ASSERT_GT(shown.size(), 8u);
    ASSERT_LT(shown.size(), 40u);
    for (auto& c : shown)
        EXPECT_TRUE(c->localSaveModelPicModel()->img) << "every visible picture arrived";
    // Equality catches both kinds of error: more decodes mean repeated or off-screen work, fewer
    // mean a visible cell was served some other way.
    EXPECT_EQ(kit::ImageCache::diskDecodeCount() - decodes, static_cast<long>(shown.size()));
    EXPECT_EQ(MadeCollectionViewCell::stillCopyCount() - stills, static_cast<long>(shown.size()));

    // Reloads and layouts decode and encode nothing more.
    for (int i = 0; i < 3; ++i) {
        g->reloadData();
        // The cells are fetched anew in each round because a reload may hand out different ones.
        // Marking them makes the layout inside settle() run for each.
        for (auto& c : cells(*g))
            c->setNeedsLayout();
        settle();
    }
    EXPECT_EQ(kit::ImageCache::diskDecodeCount() - decodes, static_cast<long>(shown.size()));
    EXPECT_EQ(MadeCollectionViewCell::stillCopyCount() - stills, static_cast<long>(shown.size()));

    // Far down the list: only the newly visible rows are decoded, and rows past the first 51 give
    // their pictures back when they leave.
    g->setContentOffset({0, 20000});
    settle();
    const long afterJump = kit::ImageCache::diskDecodeCount() - decodes;
    // The count includes the first screen. With 24 cells shown the limit is 56: 24 for the first
    // screen, 24 for the new one and 8, two rows of four, for rows cut differently at this offset.
    EXPECT_LE(afterJump, static_cast<long>(2 * shown.size() + 8));
    auto far = cells(*g);
    ASSERT_FALSE(far.empty());
    // The address is copied because the cell may be reused for another row after the next jump.
    const std::string leaving = far.front()->localSaveModelPicModel()->imageUrl;
    // Shows that the picture was in memory before its row left, without which the check after the
    // jump would prove nothing.
    EXPECT_TRUE(kit::ImageCache::shared().imageFromMemory(leaving));
    g->setContentOffset({0, 40000});
    settle();
    EXPECT_FALSE(kit::ImageCache::shared().imageFromMemory(leaving)) << "dropped from memory";
    // The still copy is cached under a key of its own, so it has to be dropped separately from the
    // picture it was made from.
    EXPECT_FALSE(kit::ImageCache::shared().imageFromMemory(MadeCollectionViewCell::stillKey(leaving)));
    EXPECT_TRUE(kit::ImageCache::shared().diskHasKey(leaving)) << "the disk copy stays";
    EXPECT_TRUE(kit::ImageCache::shared().imageFromMemory(keys[0])) << "the first rows stay in memory";
}

TEST_F(MadeGridTest, AnimatedPicturesShowStillWhileTheRowKeepsTheFramesAndMissingOnesKeepThePlaceholder)
{
    std::vector<kit::Bitmap> frames {kit::test::makeBitmap(20, 40, [](int, int) { return 0xFFFF0000u; }),
        kit::test::makeBitmap(20, 40, [](int, int) { return 0xFF00FF00u; })};
    auto gif = kit::GifEncoder::encode(frames, {0.1, 0.1}, 0);
    ASSERT_TRUE(gif);
    storeOnDisk("anim.gif", *gif);
    kit::ImageCache::shared().waitForDiskWritesForTesting();
    auto g = grid({"anim.gif", "missing.png"});
    auto shown = cells(*g);
    ASSERT_EQ(shown.size(), 2u);
    // Puts the animation at 0 and the missing picture at 1, in list order.
    std::sort(shown.begin(), shown.end(), [](auto& a, auto& b) { return a->index.item() < b->index.item(); });

    auto& anim = *shown[0];
    ASSERT_TRUE(anim.localSaveModelPicModel()->img);
    // What the cell was given, its first frame: a view never holds an animation's frames whole.
    EXPECT_EQ(anim.localSaveModelPicModel()->img->frames().size(), 1u);
    ASSERT_TRUE(anim.showImgView()->image());
    EXPECT_EQ(anim.showImgView()->image()->frames().size(), 1u);
    // Taller than wide: as high as the cell, centred across.
    const double side = (kit::Screen::main().bounds().width() - 63) / 4;
    // On a screen 375 points wide the side is (375 - 63) / 4 = 78. The 20 x 40 picture is then 78
    // high and 39 wide, and centring leaves (78 - 39) / 2 = 19.5 on the left, a quarter of the
    // side.
    EXPECT_DOUBLE_EQ(anim.showImgView()->height(), side);
    EXPECT_DOUBLE_EQ(anim.showImgView()->width(), side / 2);
    EXPECT_DOUBLE_EQ(anim.showImgView()->left(), side / 4);

    auto& missing = *shown[1];
    EXPECT_FALSE(missing.localSaveModelPicModel()->img);
    EXPECT_EQ(missing.showImgView()->image(), kit::Image::named("loading.png"));
}

// A camera photo in a cell is kept at the cell's size, not at the decoder's 1/8 step of it
// (1000 x 750 for 8000 x 6000): what memory keeps for the cell, the still the cell shows and its
// row keeps, is the least that covers the cell's square, the photo's size in points kept.
TEST_F(MadeGridTest, ACameraPhotoIsKeptAtItsCellsSize)
{
    storeOnDisk("photo.jpg", kit::test::plainJpeg(8000, 6000, 0x336699));
    kit::ImageCache::shared().waitForDiskWritesForTesting();
    auto g = grid({"photo.jpg"});
    auto shown = cells(*g);
    ASSERT_EQ(shown.size(), 1u);
    const double scale = kit::ImageCatalog::shared().defaultScale();
    // At 375 points and a scale of 2 this is 78 * 2 = 156 pixels, so the 4:3 photo covers the
    // square at 208 x 156.
    const double cellPixels = (kit::Screen::main().bounds().width() - 63) / 4 * scale;
    auto& cell = *shown[0];
    const kit::ImagePtr kept = cell.localSaveModelPicModel()->img;
    ASSERT_TRUE(kept);
    const kit::ImagePtr still = kit::ImageCache::shared().imageFromMemory(MadeCollectionViewCell::stillKey("photo.jpg"));
    ASSERT_TRUE(still);
    // The row's picture, the one on screen and the cached still are held to the same limits, so a
    // large copy kept in any of the three places fails.
    for (const kit::ImagePtr& picture : {kept, cell.showImgView()->image(), still}) {
        ASSERT_TRUE(picture);
        EXPECT_LE(picture->pixelHeight(), std::ceil(cellPixels));
        EXPECT_GE(picture->pixelHeight(), std::floor(cellPixels)) << "not smaller than the cell";
        EXPECT_NEAR(picture->pixelWidth(), picture->pixelHeight() * 4.0 / 3, 1);
        // The size in points still comes from the full photo, 8000 / 2 = 4000 at a scale of 2,
        // although far fewer pixels are kept.
        EXPECT_NEAR(picture->size().width, 8000 / scale, 0.01);
    }
    // Beside the still, memory holds the reduced read covering the cell's square, and no more.
    const std::size_t coverCost = static_cast<std::size_t>(std::ceil(cellPixels * 4 / 3) + 1) * static_cast<std::size_t>(std::ceil(cellPixels)) * 4;
    // With 156-pixel cells one cover costs at most 209 * 156 * 4 = 130416 bytes, and two are
    // allowed. A 1000 x 750 decode would take 3000000. The figure covers the whole memory cache,
    // so it relies on earlier tests having emptied it.
    EXPECT_LE(kit::ImageCache::shared().memoryCostBytes(), 2 * coverCost);
}

TEST_F(MadeGridTest, TapsCarryDeleteModeAndTheCountLineFollowsTheList)
{
    auto png = kit::PngCodec::encode(kit::test::makeBitmap(10, 10, [](int, int) { return 0xFF000000u; }));
    for (int i = 0; i < 5; ++i)
        storeOnDisk(key(i), *png);
    auto g = grid({key(0), key(1), key(2), key(3), key(4)}, 1);
    auto footer = g->supplementaryViewForElementKind(kit::CollectionViewFlowLayout::elementKindSectionFooter, kit::IndexPath::forItem(0, 0));
    ASSERT_TRUE(footer);
    // The count label is found as the footer's last subview; adding another view after it would
    // make this cast fail.
    auto line = std::dynamic_pointer_cast<kit::Label>(footer->subviews().back());
    ASSERT_TRUE(line);
    EXPECT_EQ(line->text(), "—— 共收藏了5个表情 ——");
    // The first argument picks the wording by list kind and the second is the count. Zero is still
    // written out, while an unknown kind such as 7 gives an empty line.
    EXPECT_EQ(MadeCollectionView::countLine(0, 3), "—— 最近使用了3个表情 ——");
    EXPECT_EQ(MadeCollectionView::countLine(2, 0), "—— 共制作了0个表情 ——");
    EXPECT_EQ(MadeCollectionView::countLine(7, 3), "");

    auto third = std::dynamic_pointer_cast<MadeCollectionViewCell>(g->cellForItemAtIndexPath(kit::IndexPath::forItem(2, 0)));
    ASSERT_TRUE(third);
    ASSERT_TRUE(kit::driver::tap(*third));
    g->isShowDelete = true;
    g->reloadData();
    settle();
    for (auto& c : cells(*g))
        EXPECT_FALSE(c->maskView()->isHidden());
    // Looked up again because the reload may have given item 2 a different cell.
    third = std::dynamic_pointer_cast<MadeCollectionViewCell>(g->cellForItemAtIndexPath(kit::IndexPath::forItem(2, 0)));
    ASSERT_TRUE(kit::driver::tap(*third));
    ASSERT_EQ(listener->taps.size(), 2u);
    EXPECT_EQ(listener->taps[0].item, 2u);
    EXPECT_FALSE(listener->taps[0].deleteMode);
    EXPECT_TRUE(listener->taps[1].deleteMode);

    // An emptied list keeps its count line, with 0; only a reload scrolled nothing.
    g->dataList.clear();
    g->reloadData();
    settle();
    EXPECT_EQ(listener->scrolls, 0);
    footer = g->supplementaryViewForElementKind(kit::CollectionViewFlowLayout::elementKindSectionFooter, kit::IndexPath::forItem(0, 0));
    ASSERT_TRUE(footer);
    EXPECT_EQ(std::dynamic_pointer_cast<kit::Label>(footer->subviews().back())->text(), "—— 共收藏了0个表情 ——");
}

TEST_F(MadeGridTest, ALongPressOpensTheViewerOnTheWholeListAtThatPicture)
{
    auto png = kit::PngCodec::encode(kit::test::makeBitmap(10, 10, [](int, int) { return 0xFF000000u; }));
    for (int i = 0; i < 3; ++i)
        storeOnDisk(key(i), *png);
    auto g = grid({key(0), key(1), key(2)});
    // Empty space right of the last picture opens nothing.
    EXPECT_FALSE(g->openViewerAt({360, 30}));
    auto second = g->cellForItemAtIndexPath(kit::IndexPath::forItem(1, 0));
    ASSERT_TRUE(second);
    kit::driver::longPress(*second, 0.8);
    // Gives the viewer a second of test time to open before it is looked for on top of the
    // navigation stack.
    kit::RunLoop::main().advance(1);
    auto viewer = std::dynamic_pointer_cast<PreviewViewController>(nav->topViewController());
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->index, 1u);
    EXPECT_EQ(viewer->dataList->size(), 3u);
    EXPECT_EQ(viewer->imgName, key(1));
    EXPECT_EQ(viewer->imageNameUrl, key(1));
    EXPECT_TRUE(viewer->isFromLocal);
    EXPECT_TRUE(viewer->isFromMadePicArray);
    EXPECT_FALSE(viewer->isReport);
}

// The viewer pages on copies of the grid's rows: the pictures it lets go far from its page are
// its own, so every row of the grid keeps its picture for a send from the mine page.
TEST_F(MadeGridTest, BrowsingTheViewerLeavesTheGridsPictures)
{
    auto png = kit::PngCodec::encode(kit::test::makeBitmap(10, 10, [](int, int) { return 0xFF3050A0u; }));
    std::vector<std::string> keys;
    for (int i = 0; i < 6; ++i) {
        keys.push_back(key(i));
        storeOnDisk(keys.back(), *png);
    }
    kit::ImageCache::shared().waitForDiskWritesForTesting();
    auto g = grid(keys);
    // Six pictures fill two short rows, all on screen, so each row must hold its picture by now.
    // This is the state the last loop compares with.
    for (auto& row : g->dataList)
        ASSERT_TRUE(row->img) << row->imageName;
    // With 78-point cells the first one spans 15 to 93 both ways, so this point opens the viewer
    // at item 0.
    ASSERT_TRUE(g->openViewerAt({40, 40}));
    kit::RunLoop::main().advance(1);
    auto viewer = std::dynamic_pointer_cast<PreviewViewController>(nav->topViewController());
    ASSERT_TRUE(viewer);
    ASSERT_EQ(viewer->currentIndex(), 0u);
    // The page comes to rest on the last picture: pages far from it give their pictures back.
    auto& pager = *viewer->horizontalTableView;
    // Pages are stacked along y, each one screen width long: at 375 points the sixth starts at
    // 1875. The jump is made in code, so the end of the swipe is reported by hand on the next
    // line.
    pager.setContentOffset({0, 5 * screenWidth()}, false);
    viewer->scrollViewDidEndSwip(pager);
    ASSERT_EQ(viewer->currentIndex(), 5u);
    // Proves that the viewer did let a distant picture go; otherwise the grid's rows would keep
    // theirs whether or not the two shared rows.
    EXPECT_FALSE(PreviewRows::image((*viewer->dataList)[0]));
    nav->popViewControllerAnimated(false);
    settle();
    for (auto& row : g->dataList)
        EXPECT_TRUE(row->img) << row->imageName;
}

} // namespace
