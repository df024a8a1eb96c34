#include "Kit/Core/Clock.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Device/PhotoLibrary.h"
#include "Kit/Testing/Driver.h"
#include "Kit/Testing/ViewTree.h"
#include "Kit/UI/Screen.h"
#include "Main/ToolClass/QPIPCAlbumsController.h"
#include "Main/ToolClass/QPIPCAssetsController.h"
#include "Main/ToolClass/QPIPCGridItem.h"
#include "Main/ToolClass/QPImagePickerController.h"
#include "Support/PhotoLibraryFixture.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace kit;
using namespace kit::test;
using namespace mirel;

namespace {

void settle()
{
    // Workers (album reads, thumbnails) hand their results to the main loop.
    for (int i = 0; i < 4; ++i) {
        waitForGlobalQueueIdle();
        RunLoop::main().runPending();
    }
}

struct PickerFixture {
    TemporaryHome home;
    std::shared_ptr<QPImagePickerController> picker;
    std::optional<std::vector<PhotoAssetPtr>> finished;
    std::vector<std::optional<PhotoLibrary::Error>> failures;

    explicit PickerFixture(bool withLibrary = true)
    {
        Clock::useManual();
        QPImagePickerController::resetSharedForTesting();
        if (withLibrary)
            makePhotoLibraryFixture();
    }
    ~PickerFixture()
    {
        QPImagePickerController::resetSharedForTesting();
        Clock::useReal();
    }

    void create()
    {
        picker = QPImagePickerController::sharedInstance();
        EXPECT_TRUE(RunLoop::main().runUntil([&] { return !picker->albumsController()->isLoadingAssetsGroups(); }));
    }

    std::shared_ptr<QPIPCAssetsController> present(QPImagePickerPresentation presentation)
    {
        if (!picker)
            create();
        picker->present(std::move(presentation), [this](const std::vector<PhotoAssetPtr>& assets) { finished = assets; },
            [this](const std::optional<PhotoLibrary::Error>& error) { failures.push_back(error); });
        auto grid = std::dynamic_pointer_cast<QPIPCAssetsController>(picker->topScreen());
        if (!grid)
            return nullptr;
        EXPECT_TRUE(RunLoop::main().runUntil([&] { return grid->isLoaded(); }));
        picker->window()->layoutIfNeeded();
        settle();
        return grid;
    }

    static std::string toolbarText(QPIPCAssetsController& grid)
    {
        return grid.selectionLabel()->attributedText() ? grid.selectionLabel()->attributedText()->string() : grid.selectionLabel()->text();
    }

    // Taps a tile as a finger would and lets its reports arrive.
    static void tapTile(const QPIPCGridItemPtr& tile)
    {
        ASSERT_TRUE(driver::tap(*tile));
        RunLoop::main().runPending();
        RunLoop::main().runPending();
    }
};

std::vector<std::string> fileNames(const std::vector<PhotoAssetPtr>& assets)
{
    std::vector<std::string> names;
    for (const auto& asset : assets)
        names.push_back(asset->fileName());
    return names;
}

} // namespace

TEST(QPImagePickerControllerTest, SharedPickerStartsWithItsDefaultsAndListsAlbumsSavedPhotosFirst)
{
    PickerFixture f;
    f.create();
    EXPECT_EQ(f.picker, QPImagePickerController::sharedInstance());
    EXPECT_EQ(f.picker->maximumNumberOfPhotosToBeSelected(), 5u);
    EXPECT_TRUE(f.picker->shouldShowSavedPhotosOnTop());
    ASSERT_TRUE(f.picker->toolbarItemsForManagingTheSelection());
    EXPECT_TRUE(f.picker->toolbarItemsForManagingTheSelection()->empty());
    for (auto [limit, mode] : std::vector<std::pair<unsigned, unsigned>>{{1, 0}, {0, 1}, {8, 1}, {20, 1}}) {
        f.picker->setMaximumNumberOfPhotosToBeSelected(limit);
        EXPECT_EQ(f.picker->selectionMode(), mode) << limit;
    }

    // The library delivers albums by folder name; the saved-photos album still heads the list,
    // and an album holding only a movie is listed with a photo count of 0.
    auto albums = f.picker->albumsController();
    std::vector<std::string> names;
    for (const auto& album : albums->assetsGroups())
        names.push_back(album->name());
    EXPECT_EQ(names, (std::vector<std::string>{"相机胶卷", "Animals", "Videos"}));
    f.picker->present({}, {}, {});
    f.picker->popToRootScreen();
    f.picker->window()->layoutIfNeeded();
    const std::string tree = driver::dumpViewTree(*albums->view());
    EXPECT_NE(tree.find("(0)"), std::string::npos) << tree;
    EXPECT_NE(tree.find("(3)"), std::string::npos);
    EXPECT_NE(tree.find("照片"), std::string::npos);

    // Choosing an album row opens its grid.
    ASSERT_TRUE(driver::tap(*albums->tableView()->cellForRowAtIndexPath(IndexPath::forRow(1, 0))));
    auto grid = std::dynamic_pointer_cast<QPIPCAssetsController>(f.picker->topScreen());
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->assetsGroup()->name(), "Animals");
}

TEST(QPImagePickerControllerTest, LimitMessageTickingOrderToolbarTextAndDone)
{
    PickerFixture f;
    QPImagePickerPresentation presentation;
    presentation.maximumNumberOfPhotosToBeSelected = 2;
    auto grid = f.present(presentation);
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->assetsGroup()->name(), "相机胶卷");
    ASSERT_EQ(grid->assets().size(), 3u);
    for (const auto& tile : grid->assets())
        EXPECT_TRUE(tile->thumbnailImageView()->image()) << tile->asset()->fileName();
    EXPECT_EQ(PickerFixture::toolbarText(*grid), "已添加0/2个表情");
    EXPECT_FALSE(grid->doneButton()->isEnabled());
    EXPECT_FALSE(grid->toolbar()->isHidden());
    EXPECT_FALSE(grid->doneButton()->isHidden());

    const auto& tiles = grid->assets();
    PickerFixture::tapTile(tiles[2]);
    EXPECT_EQ(PickerFixture::toolbarText(*grid), "已添加1/2个表情");
    EXPECT_TRUE(grid->doneButton()->isEnabled());
    PickerFixture::tapTile(tiles[0]);
    EXPECT_EQ(PickerFixture::toolbarText(*grid), "已添加2/2个表情");

    // Past the limit: the message, and nothing changes.
    PickerFixture::tapTile(tiles[1]);
    EXPECT_FALSE(tiles[1]->selected());
    EXPECT_EQ(QPIPCGridItem::numberOfSelections(), 2u);
    EXPECT_NE(driver::dumpViewTree(*grid->view()).find("最多可添加2个表情"), std::string::npos);
    RunLoop::main().advance(1.5);

    // Taking one back and ticking it again moves it to the end of the order.
    PickerFixture::tapTile(tiles[2]);
    EXPECT_EQ(PickerFixture::toolbarText(*grid), "已添加1/2个表情");
    PickerFixture::tapTile(tiles[1]);
    EXPECT_EQ(fileNames(grid->selectedAssets()), (std::vector<std::string>{"IMG_0001.png", "IMG_0002.jpg"}));

    ASSERT_TRUE(driver::tap(*grid->doneButton()));
    ASSERT_TRUE(f.finished);
    EXPECT_EQ(fileNames(*f.finished), (std::vector<std::string>{"IMG_0001.png", "IMG_0002.jpg"}));
    EXPECT_EQ(QPIPCGridItem::numberOfSelections(), 0u);
    EXPECT_TRUE(f.failures.empty());
    // The picker never dismisses itself.
    EXPECT_TRUE(f.picker->isPresented());
}

TEST(QPImagePickerControllerTest, CallerSelectionIsTickedAndFollowsTheTickedOrder)
{
    PickerFixture f;
    auto saved = (*PhotoLibrary::shared().albums(PhotoAlbum::TypeSavedPhotos))[0]->assets();
    QPImagePickerPresentation presentation;
    presentation.selection = {saved[1]}; // another object for the same picture
    auto grid = f.present(presentation);
    ASSERT_TRUE(grid);
    EXPECT_TRUE(grid->assets()[1]->selected());
    EXPECT_EQ(PickerFixture::toolbarText(*grid), "已添加1/8个表情");
    PickerFixture::tapTile(grid->assets()[2]);
    PickerFixture::tapTile(grid->assets()[0]);
    EXPECT_EQ(fileNames(grid->selectedAssets()), (std::vector<std::string>{"IMG_0003.gif", "IMG_0001.png", "IMG_0002.jpg"}));
}

TEST(QPImagePickerControllerTest, FromHomeWithLimitOneFinishesOnTheFirstTap)
{
    PickerFixture f;
    QPImagePickerPresentation presentation;
    presentation.maximumNumberOfPhotosToBeSelected = 1;
    presentation.idFromHome = true;
    presentation.albumName = "Animals";
    auto grid = f.present(presentation);
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->assetsGroup()->name(), "Animals");
    EXPECT_TRUE(grid->doneButton()->isHidden());
    EXPECT_EQ(PickerFixture::toolbarText(*grid), "已添加0/1个表情");
    PickerFixture::tapTile(grid->assets()[1]);
    ASSERT_TRUE(f.finished);
    EXPECT_EQ(fileNames(*f.finished), (std::vector<std::string>{"dog.jpg"}));
}

TEST(QPImagePickerControllerTest, CancelAccessRefusedAndTheLastPresenterOwnsTheResult)
{
    PickerFixture f;
    auto grid = f.present({});
    ASSERT_TRUE(grid);
    ASSERT_TRUE(driver::tap(*grid->rightItem()));
    ASSERT_EQ(f.failures.size(), 1u);
    EXPECT_FALSE(f.failures[0]);
    EXPECT_FALSE(f.picker->userIsDenied());

    // A second screen presents the shared picker: the first one's callbacks and delegate hear
    // nothing more.
    struct Recorder : QPImagePickerControllerDelegate {
        int finishes = 0;
        void didFinishPickingMediaWithInfo(QPImagePickerController&, const std::vector<PhotoAssetPtr>&) override { ++finishes; }
    };
    auto first = std::make_shared<Recorder>();
    auto second = std::make_shared<Recorder>();
    int firstBlock = 0;
    int secondBlock = 0;
    f.picker->present({.delegate = first}, [&](const auto&) { ++firstBlock; }, {});
    QPImagePickerPresentation other;
    other.delegate = second;
    f.picker->present(other, [&](const auto&) { ++secondBlock; }, {});
    grid = std::dynamic_pointer_cast<QPIPCAssetsController>(f.picker->topScreen());
    ASSERT_TRUE(grid);
    RunLoop::main().runUntil([&] { return grid->isLoaded(); });
    grid->doneAction();
    EXPECT_EQ(firstBlock, 0);
    EXPECT_EQ(first->finishes, 0);
    EXPECT_EQ(secondBlock, 1);
    EXPECT_EQ(second->finishes, 1);
}

TEST(QPImagePickerControllerTest, RefusedAccessFailsWithTheErrorAndMarksTheUserDenied)
{
    // Refused access: the failure carries the error and marks the user as denied; a later
    // finish clears the mark.
    PickerFixture refused;
    PhotoLibrary::shared().setAccessAllowed(false);
    refused.create();
    EXPECT_TRUE(refused.picker->userIsDenied());
    EXPECT_TRUE(refused.picker->albumsController()->assetsGroups().empty());
    refused.picker->present({}, {}, {});
    RunLoop::main().advance(3.0); // the retries find no album and give up
    EXPECT_EQ(refused.picker->screenCount(), 1u);
    refused.picker->didFinishPickingAssets({});
    EXPECT_FALSE(refused.picker->userIsDenied());
}

TEST(QPImagePickerControllerTest, GridGeometryClampsRowsAndZeroItemsPerRow)
{
    struct Answers : QPImagePickerControllerDelegate {
        int perRow = 0;
        std::optional<int> numberOfItemsPerRow(QPImagePickerController&, int, int) override { return perRow; }
    };
    PickerFixture f;
    struct Case {
        const char* profile;
        int perRow;
        double side, gap;
    };
    for (const Case& c : {Case{"", 4, 88, 4}, Case{"", 0, 88, 143}, Case{"", 3, 88, 27}}) {
        SCOPED_TRACE(c.perRow);
        auto answers = std::make_shared<Answers>();
        answers->perRow = c.perRow;
        f.create();
        f.picker->setDelegate(answers);
        EXPECT_EQ(f.picker->numberOfItemsPerRow(), std::max(1, c.perRow));
        const Rect item = f.picker->itemRect();
        EXPECT_EQ(item.size.width, c.side);
        EXPECT_EQ(item.origin.x, c.gap);
    }
    // Rows come from the album's photo count; with tiles missing, rows past them are empty.
    auto grid = f.present({});
    ASSERT_TRUE(grid);
    f.picker->setDelegate({});
    EXPECT_EQ(grid->numberOfRows(), 1u);
    EXPECT_EQ(grid->itemsForRow(0).size(), 3u);
    EXPECT_TRUE(grid->itemsForRow(5).empty());
}

TEST(QPImagePickerControllerTest, LargeAlbumDecodesOnlyTheVisibleThumbnails)
{
    PickerFixture f(false);
    makePhotoAlbum("Big", 2000);
    f.create();
    const long before = PhotoAsset::thumbnailDecodeCount();
    QPImagePickerPresentation presentation;
    presentation.albumName = "Big";
    auto grid = f.present(presentation);
    ASSERT_TRUE(grid);
    ASSERT_EQ(grid->assets().size(), 2000u);
    const long decoded = PhotoAsset::thumbnailDecodeCount() - before;
    // About seven rows of four show on the 667-point screen; the grid opens at the album's end.
    EXPECT_GT(decoded, 20);
    EXPECT_LT(decoded, 60);
    EXPECT_TRUE(grid->assets().back()->asset()->cachedThumbnail());
    EXPECT_FALSE(grid->assets().front()->asset()->cachedThumbnail());
}
