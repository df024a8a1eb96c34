#include "Kit/Core/Clock.h"
#include "Kit/Core/Files.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Device/PhotoLibrary.h"
#include "Kit/Graphics/PixelBudget.h"
#include "Kit/Graphics/PngCodec.h"
#include "Kit/Testing/Driver.h"
#include "Kit/Testing/ViewTree.h"
#include "Kit/UI/Views/StatusBar.h"
#include "Kit/UI/Views/Window.h"
#include "Main/Picker/QPIPCAlbumsController.h"
#include "Main/Picker/QPIPCAssetsController.h"
#include "Main/Picker/QPIPCPreviewController.h"
#include "Main/Picker/QPImagePickerController.h"
#include "Support/PhotoLibraryFixture.h"
#include "Support/PictureSupport.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

using namespace kit;
using namespace kit::test;
using namespace mirel;

namespace {

std::vector<int> placedPages(QPPreviewScrollView& pages, int count)
{
    std::vector<int> placed;
    for (int i = 0; i < count + 2; ++i)
        if (pages.viewWithTag(i + QPPreviewScrollView::tagOffset))
            placed.push_back(i);
    return placed;
}

// Picture i of the colour album: 40 x 30, one colour of its own.
std::uint32_t colourOf(int i)
{
    return 0xFF000000u | static_cast<std::uint32_t>(20 * i + 15) << 16 | static_cast<std::uint32_t>(200 - 15 * i) << 8 | 0x40u;
}

// What a picture shows in its middle.
std::uint32_t middleOf(const ImagePtr& picture)
{
    return picture ? pixelAt(picture->bitmap(), picture->pixelWidth() / 2, picture->pixelHeight() / 2) : 0;
}

// A page or a tile shows picture i: the tile's thumbnail (176 pixels square) or the whole
// picture read for the screen (40 x 30).
enum class Shown { Tile, Whole };
::testing::AssertionResult shows(const ImagePtr& picture, int i, Shown what)
{
    if (!picture)
        return ::testing::AssertionFailure() << "no picture";
    const int width = what == Shown::Tile ? PhotoAsset::thumbnailPixelSize : 40;
    const int height = what == Shown::Tile ? PhotoAsset::thumbnailPixelSize : 30;
    if (picture->pixelWidth() != width || picture->pixelHeight() != height || middleOf(picture) != colourOf(i))
        return ::testing::AssertionFailure() << picture->pixelWidth() << " x " << picture->pixelHeight() << " of colour " << std::hex << middleOf(picture)
                                             << ", not picture " << std::dec << i << (what == Shown::Tile ? "'s tile" : " whole");
    return ::testing::AssertionSuccess();
}

// The whole pixel budget charged by the test (on the main thread, at once): every decode on a
// worker waits until it is let go, so what shows meanwhile is what shows while a photo is read.
struct HeldBudget {
    std::optional<PixelBudget::Charge> charge = PixelBudget::shared().acquire(PixelBudget::shared().capacity());
    void letGo() { charge.reset(); }
};

// The picker up over a window on an album of `count` pictures of their own colours, its grid's
// tiles showing their thumbnails.
struct ColourAlbum {
    TemporaryHome home;
    std::shared_ptr<ViewController> caller = std::make_shared<ViewController>();
    std::shared_ptr<Window> window = std::make_shared<Window>();
    std::shared_ptr<QPImagePickerController> picker;
    std::shared_ptr<QPIPCAssetsController> grid;
    std::optional<std::vector<PhotoAssetPtr>> handedOn;

    explicit ColourAlbum(int count)
    {
        Clock::useManual();
        QPImagePickerController::resetSharedForTesting();
        const auto album = PhotoLibrary::shared().rootPath() / "Colours";
        for (int i = 0; i < count; ++i) {
            const std::uint32_t colour = colourOf(i);
            EXPECT_TRUE(writeFileAtomically(album / ("IMG_" + std::to_string(100 + i) + ".png"), *PngCodec::encode(makeBitmap(40, 30, [colour](int, int) { return colour; }))));
        }
        window->setRootViewController(caller);
        window->makeKeyAndVisible();
        picker = QPImagePickerController::sharedInstance();
        EXPECT_TRUE(RunLoop::main().runUntil([&] { return !picker->albumsController()->isLoadingAssetsGroups(); }));
        QPImagePickerPresentation presentation;
        presentation.albumName = "Colours";
        EXPECT_TRUE(picker->present(*caller, presentation, [this](const std::vector<PhotoAssetPtr>& assets) { handedOn = assets; }, {}));
        RunLoop::main().advance(ViewController::presentationDuration);
        EXPECT_TRUE(RunLoop::main().runUntil([&] {
            grid = std::dynamic_pointer_cast<QPIPCAssetsController>(picker->topViewController());
            return grid && grid->isLoaded();
        }));
    }
    ~ColourAlbum()
    {
        QPImagePickerController::resetSharedForTesting();
        StatusBar::shared().resetForTesting();
        Clock::useReal();
    }

    const std::vector<QPIPCGridItemPtr>& tiles() const { return grid->assets(); }

    // Lays the grid out and waits for every tile's thumbnail.
    bool showTiles()
    {
        window->layoutIfNeeded();
        return RunLoop::main().runUntil([&] {
            return std::all_of(tiles().begin(), tiles().end(), [](const QPIPCGridItemPtr& tile) { return tile->thumbnailImageView()->image() != nullptr; });
        });
    }

    std::shared_ptr<QPIPCPreviewController> openPreview(int index)
    {
        grid->qpGridItemDidTapAction(*tiles()[index]);
        auto preview = std::dynamic_pointer_cast<QPIPCPreviewController>(picker->presentedViewController());
        RunLoop::main().advance(ViewController::presentationDuration);
        window->layoutIfNeeded();
        return preview;
    }
};

// Every placed page shows its own picture, as its tile or whole.
::testing::AssertionResult pagesShowTheirOwnPictures(QPPreviewScrollView& pages, int count)
{
    for (int i = 0; i < count; ++i) {
        auto page = pages.imageViewAtIndex(i);
        if (!page)
            continue;
        auto tile = shows(page->image(), i, Shown::Tile), whole = shows(page->image(), i, Shown::Whole);
        if (!tile && !whole)
            return ::testing::AssertionFailure() << "page " << i << ": " << whole.message();
    }
    return ::testing::AssertionSuccess();
}

} // namespace

// The main thread never waits on a decode: while the tiles' decodes wait for the pixel budget,
// the grid laying its tiles out again reads no picture and asks for none again, then each tile
// shows its own once the budget frees.
TEST(QPIPCPreviewControllerTest, GridReadsThumbnailsWithoutWaitingForTheirDecodes)
{
    ColourAlbum album(8);
    ASSERT_TRUE(album.showTiles());
    HeldBudget held;
    const long before = PhotoAsset::thumbnailDecodeCount();
    // A fresh grid of the album (its pictures listed afresh, none decoded): its tiles ask for
    // their thumbnails as they are laid out.
    const auto first = album.grid;
    album.picker->showAssetsControllerWithName("Colours");
    ASSERT_TRUE(RunLoop::main().runUntil([&] {
        album.grid = std::dynamic_pointer_cast<QPIPCAssetsController>(album.picker->topViewController());
        return album.grid && album.grid != first && album.grid->isLoaded();
    }));
    album.window->layoutIfNeeded();
    ASSERT_EQ(album.tiles().size(), 8u);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return PhotoAsset::thumbnailDecodeCount() > before; }));
    for (const auto& tile : album.tiles()) {
        tile->loadImageFromAsset(); // what each layout of the grid does on the main thread
        EXPECT_FALSE(tile->thumbnailImageView()->image());
    }
    held.letGo();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return PhotoAsset::thumbnailDecodeCount() == before + 8; }));
    ASSERT_TRUE(album.showTiles());
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(shows(album.tiles()[i]->thumbnailImageView()->image(), i, Shown::Tile));
    EXPECT_EQ(PhotoAsset::thumbnailDecodeCount(), before + 8) << "one decode per tile";
}

// A page shows its tile's picture at once, and the whole picture once the worker pool has read
// it; the main thread reads no file. "Zoom" on a page still being read shows the tile's picture
// and takes the whole one when it arrives. A preview that is closed first keeps what it showed.
TEST(QPIPCPreviewControllerTest, PagesShowTheTilesPictureUntilThePhotoIsReadOnThePool)
{
    ColourAlbum album(12);
    ASSERT_TRUE(album.showTiles());
    const long mainReads = PhotoAsset::mainThreadReadCount();
    HeldBudget held;
    auto preview = album.openPreview(9);
    ASSERT_TRUE(preview);
    auto& pages = *preview->scrollView();
    for (int i : {8, 9, 10})
        EXPECT_TRUE(shows(pages.imageViewAtIndex(i)->image(), i, Shown::Tile)) << i;
    ASSERT_TRUE(driver::tap(*preview->bottomMiddleButton()));
    auto zoom = std::dynamic_pointer_cast<QPImagePreviewController>(preview->presentedViewController());
    ASSERT_TRUE(zoom);
    EXPECT_TRUE(shows(zoom->image(), 9, Shown::Tile));
    EXPECT_TRUE(shows(zoom->imageView()->image(), 9, Shown::Tile));
    held.letGo();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return shows(pages.imageViewAtIndex(9)->image(), 9, Shown::Whole); }));
    EXPECT_TRUE(shows(zoom->image(), 9, Shown::Whole));
    EXPECT_TRUE(shows(zoom->imageView()->image(), 9, Shown::Whole));
    RunLoop::main().advance(ViewController::presentationDuration);
    // The wide picture fills the height.
    EXPECT_EQ(zoom->scrollView()->contentSize().height, album.window->bounds().size.height);
    EXPECT_GT(zoom->scrollView()->contentSize().width, album.window->bounds().size.width);
    ASSERT_TRUE(RunLoop::main().runUntil([&] {
        return shows(pages.imageViewAtIndex(8)->image(), 8, Shown::Whole) && shows(pages.imageViewAtIndex(10)->image(), 10, Shown::Whole);
    }));
    EXPECT_EQ(PhotoAsset::mainThreadReadCount(), mainReads);
    ASSERT_TRUE(driver::tap(*zoom->view()));
    RunLoop::main().advance(ViewController::presentationDuration);
    ASSERT_TRUE(driver::tap(*preview->bottomLeftButton()));
    RunLoop::main().advance(ViewController::presentationDuration);

    // Closed while its pages are read: what arrives later is dropped.
    held = HeldBudget();
    auto closed = album.openPreview(3);
    ASSERT_TRUE(closed);
    ASSERT_TRUE(driver::tap(*closed->bottomLeftButton()));
    RunLoop::main().advance(ViewController::presentationDuration);
    EXPECT_EQ(album.picker->presentedViewController(), nullptr);
    held.letGo();
    waitForGlobalQueueIdle();
    RunLoop::main().runPending();
    EXPECT_TRUE(shows(closed->scrollView()->imageViewAtIndex(3)->image(), 3, Shown::Tile));
    EXPECT_EQ(PhotoAsset::mainThreadReadCount(), mainReads);
}

// Paging on before the pages' photos are read: a page view taken back for another page never
// shows the picture read for the one before, whichever read lands when. Picture 8 is damaged
// after its tile was made, so its page keeps the tile's picture and nothing read later covers
// what a page view held before.
TEST(QPIPCPreviewControllerTest, PagingOnQuicklyNeverShowsAnotherPagesPicture)
{
    ColourAlbum album(12);
    ASSERT_TRUE(album.showTiles());
    ASSERT_TRUE(writeFileAtomically(album.tiles()[8]->asset()->path(), "\x89PNG damaged"));
    HeldBudget held;
    auto preview = album.openPreview(5);
    ASSERT_TRUE(preview);
    auto& pages = *preview->scrollView();
    const double width = pages.bounds().size.width;
    EXPECT_TRUE(pagesShowTheirOwnPictures(pages, 12));
    for (int page : {6, 7, 8}) {
        pages.setContentOffset({page * width, 0});
        EXPECT_TRUE(pagesShowTheirOwnPictures(pages, 12)) << "at page " << page;
    }
    held.letGo();
    waitForGlobalQueueIdle();
    RunLoop::main().runPending();
    EXPECT_TRUE(pagesShowTheirOwnPictures(pages, 12));
    EXPECT_TRUE(shows(pages.imageViewAtIndex(7)->image(), 7, Shown::Whole));
    EXPECT_TRUE(shows(pages.imageViewAtIndex(8)->image(), 8, Shown::Tile));
    EXPECT_TRUE(shows(pages.imageViewAtIndex(9)->image(), 9, Shown::Whole));
    // Back and on again while reads land.
    for (int page : {7, 6, 7, 8, 9, 4, 5}) {
        pages.setContentOffset({page * width, 0});
        RunLoop::main().runPending();
        EXPECT_TRUE(pagesShowTheirOwnPictures(pages, 12)) << "at page " << page;
    }
    waitForGlobalQueueIdle();
    RunLoop::main().runPending();
    EXPECT_TRUE(pagesShowTheirOwnPictures(pages, 12));
    for (int i : {4, 5, 6})
        EXPECT_TRUE(shows(pages.imageViewAtIndex(i)->image(), i, Shown::Whole)) << i;
}

// Choosing on a page whose photo is still being read hands on the photo itself, whole.
TEST(QPIPCPreviewControllerTest, ChoosingBeforeThePageIsReadHandsOnTheWholePhoto)
{
    ColourAlbum album(6);
    ASSERT_TRUE(album.showTiles());
    HeldBudget held;
    auto preview = album.openPreview(2);
    ASSERT_TRUE(preview);
    ASSERT_TRUE(shows(preview->scrollView()->imageViewAtIndex(2)->image(), 2, Shown::Tile));
    ASSERT_TRUE(driver::tap(*preview->bottomRightButton()));
    ASSERT_TRUE(driver::tap(*preview->bottomLeftButton()));
    RunLoop::main().advance(ViewController::presentationDuration);
    RunLoop::main().runPending();
    album.window->layoutIfNeeded();
    ASSERT_TRUE(driver::tap(*album.grid->doneButton()));
    RunLoop::main().runPending();
    held.letGo();
    ASSERT_TRUE(album.handedOn);
    ASSERT_EQ(album.handedOn->size(), 1u);
    const auto& chosen = album.handedOn->front();
    EXPECT_EQ(chosen->fileName(), "IMG_102.png");
    EXPECT_EQ(chosen->bytes().value(), *readFile(chosen->path()));
    auto whole = PngCodec::decode(chosen->bytes().value());
    ASSERT_TRUE(whole);
    EXPECT_TRUE(shows(*whole, 2, Shown::Whole));
}

TEST(QPIPCPreviewControllerTest, PresentedOverThePickerKeepsOnlyNeighbouringPagesAndChoosesThroughTheTile)
{
    TemporaryHome home;
    Clock::useManual();
    QPImagePickerController::resetSharedForTesting();
    makePhotoAlbum("Twelve", 12);
    auto caller = std::make_shared<ViewController>();
    auto window = std::make_shared<Window>();
    window->setRootViewController(caller);
    window->makeKeyAndVisible();
    auto picker = QPImagePickerController::sharedInstance();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !picker->albumsController()->isLoadingAssetsGroups(); }));
    QPImagePickerPresentation presentation;
    presentation.maximumNumberOfPhotosToBeSelected = 1; // single selection, ordinary behaviour
    ASSERT_TRUE(picker->present(*caller, presentation, {}, {}));
    RunLoop::main().advance(ViewController::presentationDuration);
    // The album list is read again on a worker before the grid opens.
    RunLoop::main().runUntil([&] { return std::dynamic_pointer_cast<QPIPCAssetsController>(picker->topViewController()) != nullptr; });
    auto grid = std::dynamic_pointer_cast<QPIPCAssetsController>(picker->topViewController());
    ASSERT_TRUE(grid);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return grid->isLoaded(); }));
    const auto& tiles = grid->assets();
    ASSERT_EQ(tiles.size(), 12u);

    // The preview fades in over the whole picker and hides the status bar.
    grid->qpGridItemDidTapAction(*tiles[9]);
    auto preview = std::dynamic_pointer_cast<QPIPCPreviewController>(picker->presentedViewController());
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->modalTransitionStyle(), ModalTransitionStyle::CrossDissolve);
    RunLoop::main().advance(ViewController::presentationDuration);
    EXPECT_EQ(preview->appearance(), ViewController::Appearance::Appeared);
    EXPECT_EQ(preview->view()->frame(), window->bounds());
    EXPECT_TRUE(StatusBar::shared().isHidden());
    window->layoutIfNeeded();

    auto& pages = *preview->scrollView();
    EXPECT_EQ(pages.currentIndexOfImage(), 9);
    EXPECT_EQ(placedPages(pages, 12), (std::vector<int>{8, 9, 10}));
    // The tile's picture, if it has one yet, then the picture read on the pool.
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return pages.imageViewAtIndex(9)->image() != nullptr; }));

    // One page on: page 8 goes back to the pool, page 11 is placed; past the end the page is empty.
    const double width = pages.bounds().size.width;
    pages.setContentOffset({10 * width, 0});
    EXPECT_EQ(placedPages(pages, 12), (std::vector<int>{9, 10, 11}));
    pages.setContentOffset({11 * width, 0});
    EXPECT_EQ(placedPages(pages, 12), (std::vector<int>{10, 11, 12}));
    EXPECT_FALSE(pages.imageViewAtIndex(12)->image());
    pages.setContentOffset({0, 0});
    EXPECT_EQ(placedPages(pages, 12), (std::vector<int>{0, 1}));
    EXPECT_LE(pages.poolSize(), 3u);

    // Choosing goes through the tile: the first is taken, a second is refused at the limit.
    ASSERT_TRUE(driver::tap(*preview->bottomRightButton()));
    EXPECT_TRUE(tiles[0]->selected());
    EXPECT_EQ(preview->bottomRightButtonState(), 2);
    pages.setContentOffset({width, 0});
    EXPECT_EQ(preview->bottomRightButtonState(), 0);
    ASSERT_TRUE(driver::tap(*preview->bottomRightButton()));
    EXPECT_FALSE(tiles[1]->selected());
    EXPECT_EQ(preview->bottomRightButtonState(), 0);
    EXPECT_NE(driver::dumpViewTree(*grid->view()).find("最多可添加1个表情"), std::string::npos);

    // "Zoom" presents the shown (wide) picture filling the height; a tap closes it.
    ASSERT_TRUE(RunLoop::main().runUntil([&] {
        auto shown = pages.imageViewAtIndex(1)->image();
        return shown && shown->pixelWidth() == 40;
    }));
    ASSERT_TRUE(driver::tap(*preview->bottomMiddleButton()));
    auto zoom = std::dynamic_pointer_cast<QPImagePreviewController>(preview->presentedViewController());
    ASSERT_TRUE(zoom);
    ASSERT_TRUE(zoom->image());
    EXPECT_EQ(zoom->image(), pages.imageViewAtIndex(1)->image()) << "the shown page's picture, not decoded again";
    RunLoop::main().advance(ViewController::presentationDuration);
    EXPECT_EQ(zoom->scrollView()->contentSize().height, window->bounds().size.height);
    EXPECT_GT(zoom->scrollView()->contentSize().width, window->bounds().size.width);
    ASSERT_TRUE(driver::tap(*zoom->view()));
    RunLoop::main().advance(ViewController::presentationDuration);
    EXPECT_EQ(preview->presentedViewController(), nullptr);

    // Close fades the preview out: the grid is back, and so is the status bar.
    ASSERT_TRUE(driver::tap(*preview->bottomLeftButton()));
    RunLoop::main().advance(ViewController::presentationDuration);
    EXPECT_EQ(picker->presentedViewController(), nullptr);
    EXPECT_FALSE(StatusBar::shared().isHidden());
    EXPECT_EQ(picker->topViewController(), grid);
    EXPECT_EQ(grid->appearance(), ViewController::Appearance::Appeared);

    QPImagePickerController::resetSharedForTesting();
    StatusBar::shared().resetForTesting();
    Clock::useReal();
}

TEST(QPIPCPreviewControllerTest, ZoomViewCoversOneDirection)
{
    struct Case {
        Size view, picture, expected;
    };
    for (const Case& c : {Case{{375, 667}, {800, 400}, {1334, 667}}, Case{{375, 667}, {300, 1200}, {375, 1500}}, Case{{375, 667}, {0, 10}, {375, 667}}}) {
        const Size got = imagePreviewContentSize(c.view, c.picture);
        EXPECT_EQ(got.width, c.expected.width);
        EXPECT_EQ(got.height, c.expected.height);
    }
}
