#include "Kit/Core/Clock.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Device/PhotoLibrary.h"
#include "Kit/Testing/Driver.h"
#include "Kit/Testing/ViewTree.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Navigation/NavigationBar.h"
#include "Kit/UI/Navigation/NavigationController.h"
#include "Kit/UI/Navigation/Toolbar.h"
#include "Kit/UI/Views/Screen.h"
#include "Kit/UI/Views/StatusBar.h"
#include "Kit/UI/Views/Window.h"
#include "Main/Picker/QPIPCAlbumsController.h"
#include "Main/Picker/QPIPCAssetsController.h"
#include "Main/Picker/QPIPCGridItem.h"
#include "Main/Picker/QPImagePickerController.h"
#include "Support/LargestPictures.h"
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

// The app's side: a window whose stack holds the screen that presents the picker, as a
// tab's stack holds a post editor.
struct PickerFixture {
    TemporaryHome home;
    std::shared_ptr<Window> window;
    std::shared_ptr<ViewController> caller = std::make_shared<ViewController>();
    std::shared_ptr<NavigationController> stack;
    std::shared_ptr<QPImagePickerController> picker;
    std::optional<std::vector<PhotoAssetPtr>> finished;
    std::vector<std::optional<PhotoLibrary::Error>> failures;
    // Whether the caller dismisses the picker from its callbacks, as the app's screens do.
    bool dismissOnResult = false;

    explicit PickerFixture(bool withLibrary = true)
    {
        Clock::useManual();
        QPImagePickerController::resetSharedForTesting();
        if (withLibrary)
            makePhotoLibraryFixture();
        stack = std::make_shared<NavigationController>(caller);
        window = std::make_shared<Window>();
        window->setRootViewController(stack);
        window->makeKeyAndVisible();
    }
    ~PickerFixture()
    {
        QPImagePickerController::resetSharedForTesting();
        StatusBar::shared().resetForTesting();
        Clock::useReal();
    }

    void create()
    {
        picker = QPImagePickerController::sharedInstance();
        EXPECT_TRUE(RunLoop::main().runUntil([&] { return !picker->albumsController()->isLoadingAssetsGroups(); }));
    }

    std::shared_ptr<QPIPCAssetsController> grid() const { return std::dynamic_pointer_cast<QPIPCAssetsController>(picker->topViewController()); }

    // Presents the picker from the caller, lets the slide finish and the album load.
    std::shared_ptr<QPIPCAssetsController> present(QPImagePickerPresentation presentation)
    {
        if (!picker)
            create();
        const bool shown = picker->present(
            *caller, std::move(presentation),
            [this](const std::vector<PhotoAssetPtr>& assets) {
                finished = assets;
                if (dismissOnResult)
                    caller->dismissViewControllerAnimated(true);
            },
            [this](const std::optional<PhotoLibrary::Error>& error) {
                failures.push_back(error);
                if (dismissOnResult)
                    caller->dismissViewControllerAnimated(true);
            });
        EXPECT_TRUE(shown);
        RunLoop::main().advance(ViewController::presentationDuration);
        settle(); // the album list is read again on a worker, then the grid opens
        auto top = grid();
        if (!top)
            return nullptr;
        EXPECT_TRUE(RunLoop::main().runUntil([&] { return top->isLoaded(); }));
        window->layoutIfNeeded();
        settle();
        return top;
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
    // The stack's look: a solid green bar with white titles, a solid toolbar, a light status bar.
    EXPECT_FALSE(f.picker->navigationBar().isTranslucent());
    EXPECT_EQ(f.picker->navigationBar().barTintColor(), Color::rgb255(65, 190, 115));
    EXPECT_EQ(f.picker->navigationBar().titleTextColor(), Color::white());
    EXPECT_FALSE(f.picker->toolbar().isTranslucent());
    EXPECT_EQ(StatusBar::shared().style(), StatusBarStyle::LightContent);

    // The library delivers albums by folder name; the saved-photos album still heads the list,
    // and an album holding only a movie is listed with a photo count of 0.
    auto albums = f.picker->albumsController();
    EXPECT_EQ(f.picker->viewControllers(), (std::vector<ViewControllerPtr>{albums}));
    std::vector<std::string> names;
    for (const auto& album : albums->assetsGroups())
        names.push_back(album->name());
    EXPECT_EQ(names, (std::vector<std::string>{"相机胶卷", "Animals", "Videos"}));

    // Presented, the picker lands on the first album's grid with the album list one step back.
    auto first = f.present({});
    ASSERT_TRUE(first);
    EXPECT_EQ(f.stack->presentedViewController(), f.picker);
    EXPECT_EQ(f.picker->viewControllers().size(), 2u);
    EXPECT_EQ(first->assetsGroup()->name(), "相机胶卷");
    first->backAction();
    RunLoop::main().advance(NavigationController::transitionDuration);
    EXPECT_EQ(f.picker->topViewController(), albums);
    EXPECT_TRUE(f.picker->isToolbarHidden());
    // The list sits below the bar and, with the toolbar away, reaches the bottom.
    const Rect screen = Screen::main().bounds();
    EXPECT_EQ(albums->view()->frame(), (Rect{0, 64, screen.size.width, screen.size.height - 64}));
    f.window->layoutIfNeeded();
    const std::string tree = driver::dumpViewTree(*f.picker->view());
    EXPECT_NE(tree.find("(0)"), std::string::npos) << tree;
    EXPECT_NE(tree.find("(3)"), std::string::npos);
    EXPECT_NE(tree.find("照片"), std::string::npos);

    // Choosing an album row pushes its grid, with the toolbar under it; its back button
    // returns to the list.
    ASSERT_TRUE(driver::tap(*albums->tableView()->cellForRowAtIndexPath(IndexPath::forRow(1, 0))));
    RunLoop::main().advance(NavigationController::transitionDuration);
    auto grid = f.grid();
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->assetsGroup()->name(), "Animals");
    EXPECT_EQ(f.picker->navigationBar().topItem()->title(), "Animals");
    EXPECT_FALSE(f.picker->isToolbarHidden());
    EXPECT_EQ(grid->view()->frame(), (Rect{0, 64, screen.size.width, screen.size.height - 64 - 44}));
    ASSERT_TRUE(driver::tap(*grid->backButton()));
    RunLoop::main().advance(NavigationController::transitionDuration);
    EXPECT_EQ(f.picker->topViewController(), albums);
    EXPECT_TRUE(f.picker->isToolbarHidden());
}

TEST(QPImagePickerControllerTest, AlbumRowsShowPostersDecodedOnceWhenTheListWasRead)
{
    PickerFixture f;
    f.create();
    auto albums = f.picker->albumsController();
    ASSERT_TRUE(f.present({}));
    f.grid()->backAction();
    RunLoop::main().advance(NavigationController::transitionDuration);
    ASSERT_EQ(f.picker->topViewController(), albums);
    const long before = PhotoAsset::thumbnailDecodeCount();
    // Rows are configured again and again (reloads, scrolling); none decodes a picture.
    for (int i = 0; i < 3; ++i) {
        albums->reloadData();
        f.window->layoutIfNeeded();
    }
    EXPECT_EQ(PhotoAsset::thumbnailDecodeCount(), before);
    for (std::size_t row = 0; row < 2; ++row) { // the third album holds only a movie
        auto cell = albums->tableView()->cellForRowAtIndexPath(IndexPath::forRow(row, 0));
        ASSERT_TRUE(cell) << row;
        auto poster = std::dynamic_pointer_cast<ImageView>(cell->viewWithTag(1000));
        ASSERT_TRUE(poster) << row;
        EXPECT_TRUE(poster->image()) << albums->assetsGroups()[row]->name();
    }
}

// A tile whose picture cannot be shown (a few bytes declaring 6000 x 6000) shows the failure
// picture, never an empty square; the album's other tiles show their pictures.
TEST(QPImagePickerControllerTest, ATileThatCannotShowItsPictureShowsTheFailurePicture)
{
    PickerFixture f;
    std::vector<std::string> liars;
    for (const auto& picture : lyingPictures())
        liars.push_back(writeAlbumPicture(PhotoLibrary::shared().savedPhotosAlbumPath(), picture, "LIAR_" + std::to_string(liars.size()))->fileName());
    auto grid = f.present({});
    ASSERT_TRUE(grid);
    ASSERT_EQ(grid->assets().size(), 3u + liars.size());
    const ImagePtr failure = Image::named("loading2.png");
    ASSERT_TRUE(failure);
    for (const auto& tile : grid->assets()) {
        const std::string name = tile->asset()->fileName();
        SCOPED_TRACE(name);
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return tile->thumbnailImageView()->image() != nullptr; }, 10));
        const ImagePtr& shown = tile->thumbnailImageView()->image();
        const bool failed = shown->bitmap().pixels == failure->bitmap().pixels;
        EXPECT_EQ(failed, std::ranges::find(liars, name) != liars.end());
    }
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
    EXPECT_FALSE(grid->doneButton()->isHidden());
    // The count and the done button are the stack's toolbar items, the button on screen.
    EXPECT_FALSE(f.picker->isToolbarHidden());
    const auto& shown = f.picker->toolbar().itemViews();
    EXPECT_NE(std::find(shown.begin(), shown.end(), grid->doneButton()), shown.end());
    EXPECT_LE(grid->doneButton()->frame().maxX(), f.picker->toolbar().bounds().width());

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
    RunLoop::main().advance(1.0);
    EXPECT_TRUE(f.picker->isPresented());
    EXPECT_EQ(f.stack->presentedViewController(), f.picker);
}

TEST(QPImagePickerControllerTest, CallerSelectionIsTickedOnceAndFollowsTheTickedOrder)
{
    PickerFixture f;
    auto saved = (*PhotoLibrary::shared().albums(PhotoAlbum::TypeSavedPhotos))[0]->assets();
    QPImagePickerPresentation presentation;
    presentation.selection = {saved[1]}; // another object for the same picture
    auto grid = f.present(presentation);
    ASSERT_TRUE(grid);
    const auto& tiles = grid->assets();
    EXPECT_TRUE(tiles[1]->selected());
    EXPECT_EQ(PickerFixture::toolbarText(*grid), "已添加1/8个表情");
    PickerFixture::tapTile(tiles[2]);
    PickerFixture::tapTile(tiles[0]);
    EXPECT_EQ(fileNames(grid->selectedAssets()), (std::vector<std::string>{"IMG_0003.gif", "IMG_0001.png", "IMG_0002.jpg"}));

    // Taken back, the caller's pick stays taken back when its row is laid out again (as rows
    // are when they scroll back into view).
    PickerFixture::tapTile(tiles[1]);
    View* row = tiles[1]->superview()->superview();
    row->setNeedsLayout();
    row->layoutIfNeeded();
    RunLoop::main().runPending();
    EXPECT_FALSE(tiles[1]->selected());
    EXPECT_EQ(fileNames(grid->selectedAssets()), (std::vector<std::string>{"IMG_0003.gif", "IMG_0001.png"}));
}

TEST(QPImagePickerControllerTest, PicturesUntickedOtherThanByTheirOwnTapAreNotInTheResult)
{
    // Single selection where a new pick clears the old one; the caller keeps the picker up.
    struct ClearsOthers : QPImagePickerControllerDelegate {
        std::optional<int> selectionBehaviorInSingleSelectionMode(QPImagePickerController&) override { return 1; }
    };
    PickerFixture f;
    auto delegate = std::make_shared<ClearsOthers>();
    auto grid = f.present({.delegate = delegate, .maximumNumberOfPhotosToBeSelected = 1});
    ASSERT_TRUE(grid);
    const auto& tiles = grid->assets();
    PickerFixture::tapTile(tiles[0]);
    ASSERT_TRUE(f.finished);
    EXPECT_EQ(fileNames(*f.finished), (std::vector<std::string>{"IMG_0001.png"}));
    f.finished.reset();
    PickerFixture::tapTile(tiles[2]);
    EXPECT_FALSE(tiles[0]->selected());
    ASSERT_TRUE(f.finished);
    EXPECT_EQ(fileNames(*f.finished), (std::vector<std::string>{"IMG_0003.gif"})) << "one picture, the one chosen last";
    f.caller->dismissViewControllerAnimated(false);

    // Ticked by tapping, then cleared all at once: nothing is chosen any more.
    grid = f.present({});
    ASSERT_TRUE(grid);
    PickerFixture::tapTile(grid->assets()[1]);
    PickerFixture::tapTile(grid->assets()[0]);
    grid->deselectAllAction();
    RunLoop::main().runPending();
    EXPECT_TRUE(grid->selectedAssets().empty());
    grid->doneAction();
    ASSERT_TRUE(f.finished);
    EXPECT_TRUE(f.finished->empty());
}

TEST(QPImagePickerControllerTest, FromHomeWithLimitOneFinishesOnTheFirstTapAndTheCallerDismisses)
{
    PickerFixture f;
    f.dismissOnResult = true;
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
    RunLoop::main().advance(ViewController::presentationDuration);
    EXPECT_FALSE(f.picker->isPresented());
    EXPECT_EQ(f.stack->presentedViewController(), nullptr);
    EXPECT_EQ(f.caller->appearance(), ViewController::Appearance::Appeared);

    // The next presentation starts from a fresh grid of the album asked for.
    presentation.albumName.clear();
    auto next = f.present(presentation);
    ASSERT_TRUE(next);
    EXPECT_NE(next, grid);
    EXPECT_EQ(next->assetsGroup()->name(), "相机胶卷");
    EXPECT_EQ(f.picker->viewControllers().size(), 2u);
}

TEST(QPImagePickerControllerTest, CancelFailureAndTheScreenThatPresentsOwnsTheResult)
{
    struct Recorder : QPImagePickerControllerDelegate {
        int finishes = 0;
        void didFinishPickingMediaWithInfo(QPImagePickerController&, const std::vector<PhotoAssetPtr>&) override { ++finishes; }
    };
    PickerFixture f;
    auto first = std::make_shared<Recorder>();
    auto grid = f.present({.delegate = first});
    ASSERT_TRUE(grid);
    ASSERT_TRUE(driver::tap(*grid->cancelButton()));
    ASSERT_EQ(f.failures.size(), 1u);
    EXPECT_FALSE(f.failures[0]);
    EXPECT_FALSE(f.picker->userIsDenied());

    // While it is up for the caller, another screen cannot take it over: its call is refused
    // and the result still goes to the caller.
    auto other = std::make_shared<ViewController>();
    f.stack->pushViewController(other, false);
    auto second = std::make_shared<Recorder>();
    int secondBlock = 0;
    EXPECT_FALSE(f.picker->present(*other, {.delegate = second}, [&](const auto&) { ++secondBlock; }, {}));
    grid->doneAction();
    EXPECT_TRUE(f.finished);
    EXPECT_EQ(first->finishes, 1);
    EXPECT_EQ(secondBlock, 0);
    EXPECT_EQ(second->finishes, 0);

    // Once the caller has dismissed it, the other screen presents it and alone hears the result.
    f.caller->dismissViewControllerAnimated(false);
    ASSERT_TRUE(f.picker->present(*other, {.delegate = second}, [&](const auto&) { ++secondBlock; }, {}));
    RunLoop::main().advance(ViewController::presentationDuration);
    settle();
    grid = f.grid();
    ASSERT_TRUE(grid);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return grid->isLoaded(); }));
    f.finished.reset();
    grid->doneAction();
    EXPECT_FALSE(f.finished);
    EXPECT_EQ(first->finishes, 1);
    EXPECT_EQ(secondBlock, 1);
    EXPECT_EQ(second->finishes, 1);

    // A failure with an error takes the stack back to the album list and marks the user denied;
    // the next finish clears the mark.
    other->dismissViewControllerAnimated(false);
    grid = f.present({});
    ASSERT_TRUE(grid);
    f.picker->didFail(PhotoLibrary::Error{PhotoLibrary::Error::AccessDenied, "denied"});
    EXPECT_EQ(f.picker->viewControllers().size(), 1u);
    ASSERT_EQ(f.failures.size(), 2u);
    ASSERT_TRUE(f.failures[1]);
    EXPECT_EQ(f.failures[1]->code, PhotoLibrary::Error::AccessDenied);
    EXPECT_TRUE(f.picker->userIsDenied());
    f.picker->didFinishPickingAssets({});
    EXPECT_FALSE(f.picker->userIsDenied());
}

TEST(QPImagePickerControllerTest, RefusedAccessFailsWithTheErrorAndLeavesTheAlbumList)
{
    PickerFixture refused;
    PhotoLibrary::shared().setAccessAllowed(false);
    refused.create();
    EXPECT_TRUE(refused.picker->userIsDenied());
    EXPECT_TRUE(refused.picker->albumsController()->assetsGroups().empty());
    ASSERT_TRUE(refused.picker->present(*refused.caller, {}, {}, {}));
    RunLoop::main().advance(3.0); // the retries find no album and give up
    EXPECT_EQ(refused.picker->viewControllers().size(), 1u);
    EXPECT_TRUE(refused.picker->isPresented());
}

// The library can change while the app runs: each presentation reads the album list again, so
// an album made since is listed, and access taken away fails that presentation (and the next),
// not only the first read.
TEST(QPImagePickerControllerTest, EveryPresentationReadsTheAlbumListAgain)
{
    PickerFixture f;
    f.create();
    auto names = [&] {
        std::vector<std::string> out;
        for (const auto& album : f.picker->albumsController()->assetsGroups())
            out.push_back(album->name());
        return out;
    };
    EXPECT_EQ(names(), (std::vector<std::string>{"相机胶卷", "Animals", "Videos"}));
    ASSERT_TRUE(f.present({}));
    f.caller->dismissViewControllerAnimated(false);

    makePhotoAlbum("Screenshots", 2);
    auto grid = f.present({.albumName = "Screenshots"});
    ASSERT_TRUE(grid) << "the new album opens";
    EXPECT_EQ(grid->assetsGroup()->name(), "Screenshots");
    EXPECT_EQ(names().size(), 4u);
    f.caller->dismissViewControllerAnimated(false);

    PhotoLibrary::shared().setAccessAllowed(false);
    for (int presentation = 1; presentation <= 2; ++presentation) {
        f.present({});
        ASSERT_EQ(f.failures.size(), static_cast<std::size_t>(presentation));
        ASSERT_TRUE(f.failures.back());
        EXPECT_EQ(f.failures.back()->code, PhotoLibrary::Error::AccessDenied);
        EXPECT_TRUE(names().empty());
        EXPECT_EQ(f.picker->viewControllers().size(), 1u);
        f.caller->dismissViewControllerAnimated(false);
    }

    PhotoLibrary::shared().setAccessAllowed(true);
    EXPECT_TRUE(f.present({}));
    EXPECT_EQ(f.failures.size(), 2u);
}

// The selection mode follows the limit each presentation brings.
TEST(QPImagePickerControllerTest, SelectionModeFollowsThePresentationsLimit)
{
    PickerFixture f;
    for (auto [limit, mode] : std::vector<std::pair<unsigned, unsigned>>{{1, 0}, {0, 1}, {8, 1}, {20, 1}}) {
        f.present({.maximumNumberOfPhotosToBeSelected = limit});
        EXPECT_EQ(f.picker->selectionMode(), mode) << limit;
        f.caller->dismissViewControllerAnimated(false);
    }
}

TEST(QPImagePickerControllerTest, ToolbarIsTheGridsOwnTheCallersOrNone)
{
    struct NoToolbar : QPImagePickerControllerDelegate {
        std::optional<bool> shouldShowToolbarForManagingTheSelection(QPImagePickerController&, unsigned) override { return false; }
    };
    PickerFixture f;
    std::vector<std::size_t> picked;
    auto evens = BarButtonItem::withTitle("双数", [&] { picked.push_back(99); }); // the grid replaces this action
    auto item = std::make_shared<QPIPCToolbarItem>(evens, [&](std::size_t index, const PhotoAssetPtr&) {
        picked.push_back(index);
        return index % 2 == 0;
    });
    auto noToolbar = std::make_shared<NoToolbar>();
    struct Case {
        const char* name;
        std::optional<std::vector<QPIPCToolbarItemPtr>> items;
        std::weak_ptr<QPImagePickerControllerDelegate> delegate;
        bool hidden;
    };
    for (const Case& c : {Case{"own", std::nullopt, {}, false}, Case{"empty list", std::vector<QPIPCToolbarItemPtr>{}, {}, true},
             Case{"caller's", std::vector<QPIPCToolbarItemPtr>{item}, {}, false}, Case{"delegate says no", std::nullopt, noToolbar, true}}) {
        SCOPED_TRACE(c.name);
        QPImagePickerPresentation presentation;
        presentation.toolbarItemsForManagingTheSelection = c.items;
        presentation.delegate = c.delegate;
        auto grid = f.present(presentation);
        ASSERT_TRUE(grid);
        EXPECT_EQ(f.picker->isToolbarHidden(), c.hidden);
        const Rect screen = Screen::main().bounds();
        EXPECT_EQ(grid->view()->frame().size.height, screen.size.height - 64 - (c.hidden ? 0 : 44));
        f.caller->dismissViewControllerAnimated(false);
    }

    // The caller's items stand alone (no count, no done button) and set each tile by their rule.
    auto grid = f.present({.toolbarItemsForManagingTheSelection = std::vector<QPIPCToolbarItemPtr>{item}});
    ASSERT_TRUE(grid);
    EXPECT_FALSE(grid->selectionLabel());
    EXPECT_FALSE(grid->doneButton());
    ASSERT_EQ(f.picker->toolbar().items(), (std::vector<BarButtonItemPtr>{evens}));
    ASSERT_EQ(f.picker->toolbar().itemViews().size(), 1u);
    ASSERT_TRUE(driver::tap(*f.picker->toolbar().itemViews()[0]));
    EXPECT_EQ(picked, (std::vector<std::size_t>{0, 1, 2}));
    std::vector<bool> chosen;
    for (const auto& tile : grid->assets())
        chosen.push_back(tile->selected());
    EXPECT_EQ(chosen, (std::vector<bool>{true, false, true}));
}

TEST(QPImagePickerControllerTest, GridCountShowsThePickersLimitBeforeItsScreenLoads)
{
    PickerFixture f;
    // A presentation with a limit of 5 and the grid's own toolbar, over by now.
    f.present({.maximumNumberOfPhotosToBeSelected = 5});
    f.caller->dismissViewControllerAnimated(false);
    auto picker = f.picker;
    auto album = (*PhotoLibrary::shared().albums(PhotoAlbum::TypeSavedPhotos))[0];
    auto grid = QPIPCAssetsController::create(picker, album);
    EXPECT_FALSE(grid->isViewLoaded());
    ASSERT_TRUE(grid->selectionLabel());
    EXPECT_EQ(PickerFixture::toolbarText(*grid), "已添加0/5个表情");
    settle();
    EXPECT_EQ(PickerFixture::toolbarText(*grid), "已添加0/5个表情");
}

TEST(QPImagePickerControllerTest, GridGeometryClampsRowsAndZeroItemsPerRow)
{
    struct Answers : QPImagePickerControllerDelegate {
        int perRow = 0;
        std::optional<int> numberOfItemsPerRow(QPImagePickerController&, int, int) override { return perRow; }
    };
    PickerFixture f;
    struct Case {
        int perRow;
        double side, gap;
    };
    for (const Case& c : {Case{4, 88, 4}, Case{0, 88, 143}, Case{3, 88, 27}}) {
        SCOPED_TRACE(c.perRow);
        auto answers = std::make_shared<Answers>();
        answers->perRow = c.perRow;
        f.present({.delegate = answers});
        EXPECT_EQ(f.picker->numberOfItemsPerRow(), std::max(1, c.perRow));
        const Rect item = f.picker->itemRect();
        EXPECT_EQ(item.size.width, c.side);
        EXPECT_EQ(item.origin.x, c.gap);
        f.caller->dismissViewControllerAnimated(false);
    }
    // Rows come from the album's photo count; with tiles missing, rows past them are empty.
    auto grid = f.present({});
    ASSERT_TRUE(grid);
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
    // A pick of the caller's far up the album, out of view.
    const auto albums = PhotoLibrary::shared().albums();
    ASSERT_TRUE(albums);
    for (const auto& album : *albums)
        if (album->name() == "Big")
            presentation.selection = {album->assets().front()};
    ASSERT_EQ(presentation.selection.size(), 1u);
    auto grid = f.present(presentation);
    ASSERT_TRUE(grid);
    ASSERT_EQ(grid->assets().size(), 2000u);
    const long decoded = PhotoAsset::thumbnailDecodeCount() - before;
    // About seven rows of four show on the 667-point screen; the grid opens at the album's end.
    EXPECT_GT(decoded, 20);
    EXPECT_LT(decoded, 60);
    EXPECT_TRUE(grid->assets().back()->asset()->cachedThumbnail());
    EXPECT_FALSE(grid->assets().front()->asset()->cachedThumbnail());
    // The pick is chosen all the same, so it is part of the result.
    EXPECT_TRUE(grid->assets().front()->selected());
    EXPECT_EQ(PickerFixture::toolbarText(*grid), "已添加1/8个表情");
    EXPECT_EQ(fileNames(grid->selectedAssets()), (std::vector<std::string>{"IMG_0001.png"}));
}

// An album list that finds no photo says so instead of showing an empty white page; a list
// with albums, or a read still under way, shows no such line.
TEST(QPImagePickerControllerTest, AnEmptyLibrarySaysSo)
{
    {
        PickerFixture empty(false);
        empty.create();
        auto albums = empty.picker->albumsController();
        ASSERT_TRUE(albums->assetsGroups().empty());
        ASSERT_TRUE(albums->emptyLabel());
        EXPECT_FALSE(albums->emptyLabel()->isHidden());
        EXPECT_EQ(albums->emptyLabel()->text(), QPIPCAlbumsController::emptyText);
    }
    PickerFixture filled;
    filled.create();
    auto albums = filled.picker->albumsController();
    ASSERT_FALSE(albums->assetsGroups().empty());
    EXPECT_TRUE(albums->emptyLabel()->isHidden());
}
