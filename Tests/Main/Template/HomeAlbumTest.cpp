#include "Kit/Core/Clock.h"
#include "Kit/Core/Files.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Device/PhotoLibrary.h"
#include "Kit/Graphics/DecodeOptions.h"
#include "Kit/Testing/Driver.h"
#include "Kit/Testing/ViewTree.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Navigation/NavigationController.h"
#include "Kit/UI/Views/StatusBar.h"
#include "Kit/UI/Views/Window.h"
#include "Main/Foundation/AppConfig.h"
#include "Main/Home/HomeViewController.h"
#include "Main/Make/ImageEditViewController.h"
#include "Main/Picker/QPIPCAssetsController.h"
#include "Main/Picker/QPIPCGridItem.h"
#include "Main/Picker/QPImagePickerController.h"
#include "Main/Screens/BaseNavViewController.h"
#include "Support/PhotoLibraryFixture.h"
#include "Support/LargestPictures.h"
#include "Support/PictureSupport.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

using namespace mirel;

namespace {

void settle()
{
    for (int i = 0; i < 4; ++i) {
        kit::waitForGlobalQueueIdle();
        kit::RunLoop::main().runPending();
    }
}

} // namespace

// The template home in its tab's stack, without a ticket (so it asks the server nothing), over
// the photo-library fixture: the album button, the picker, and the free editor it leads to.
class HomeAlbumTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kit::Clock::useManual();
        AppConfig::shared().pictureBase = "http://127.0.0.1:1/pic/";
        QPImagePickerController::resetSharedForTesting();
        kit::test::makePhotoLibraryFixture();
        home = std::make_shared<HomeViewController>();
        nav = std::make_shared<BaseNavViewController>(home);
        window = std::make_shared<kit::Window>();
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        kit::RunLoop::main().advance(0.5);
    }

    void TearDown() override
    {
        QPImagePickerController::resetSharedForTesting();
        kit::StatusBar::shared().resetForTesting();
        settle();
        kit::Clock::useReal();
        AppConfig::shared() = AppConfig();
    }

    // Taps the album button and waits for the first album's grid.
    std::shared_ptr<QPIPCAssetsController> openPicker()
    {
        window->layoutIfNeeded();
        EXPECT_TRUE(kit::driver::tap(*home->albumButton())) << "the album button takes the tap";
        kit::RunLoop::main().advance(kit::ViewController::presentationDuration);
        settle();
        auto picker = QPImagePickerController::sharedInstance();
        auto grid = std::dynamic_pointer_cast<QPIPCAssetsController>(picker->topViewController());
        if (!grid)
            return nullptr;
        EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return grid->isLoaded(); }));
        window->layoutIfNeeded();
        settle();
        return grid;
    }

    // Ticks the named picture (which finishes the choice at once) and lets the picker leave and
    // the picture be decoded.
    void pick(QPIPCAssetsController& grid, const std::string& fileName)
    {
        for (const auto& tile : grid.assets()) {
            if (tile->asset()->fileName() != fileName)
                continue;
            ASSERT_TRUE(kit::driver::tap(*tile));
            kit::RunLoop::main().runPending();
            kit::RunLoop::main().advance(kit::ViewController::presentationDuration);
            settle();
            kit::RunLoop::main().advance(kit::NavigationController::transitionDuration);
            return;
        }
        FAIL() << "no tile " << fileName;
    }

    std::shared_ptr<ImageEditViewController> editorOnTop() const { return std::dynamic_pointer_cast<ImageEditViewController>(nav->topViewController()); }

    kit::test::TemporaryHome tempHome;
    std::shared_ptr<HomeViewController> home;
    std::shared_ptr<BaseNavViewController> nav;
    std::shared_ptr<kit::Window> window;
};

// The album button presents the picker for one picture from the home page; ticking a picture
// closes it and opens the free editor: a GIF of several frames as an animation, a JPEG as a
// still. Each presentation starts with nothing chosen.
TEST_F(HomeAlbumTest, PickingAPictureOpensTheFreeEditor)
{
    struct Case {
        const char* file;
        bool animated;
    };
    for (const Case& c : {Case {"IMG_0003.gif", true}, Case {"IMG_0002.jpg", false}}) {
        SCOPED_TRACE(c.file);
        auto grid = openPicker();
        ASSERT_TRUE(grid);
        auto picker = QPImagePickerController::sharedInstance();
        EXPECT_EQ(nav->presentedViewController(), picker);
        EXPECT_EQ(picker->maximumNumberOfPhotosToBeSelected(), 1u);
        EXPECT_TRUE(picker->idFromHome());
        EXPECT_FALSE(picker->shouldShowSavedPhotosOnTop());
        EXPECT_TRUE(picker->selection().empty());
        EXPECT_TRUE(home->currentSelectPictures().empty());

        pick(*grid, c.file);
        EXPECT_FALSE(picker->isPresented());
        ASSERT_EQ(home->currentSelectPictures().size(), 1u);
        EXPECT_EQ(home->currentSelectPictures()[0]->fileName(), c.file);
        auto editor = editorOnTop();
        ASSERT_TRUE(editor);
        ASSERT_TRUE(editor->editImage);
        EXPECT_EQ(editor->fromGif, c.animated);
        // An animation arrives as its first frame and its bytes, which the editor plays.
        EXPECT_FALSE(editor->editImage->isAnimated());
        EXPECT_EQ(editor->playsFromBytes(), c.animated);
        // The fixture's pictures are 40 × 30 pixels, decoded at the screen's scale.
        EXPECT_DOUBLE_EQ(editor->editImage->size().width * editor->editImage->scale(), 40);
        EXPECT_EQ(editor->pictureFile.data(), kit::readFile(kit::PhotoLibrary::shared().savedPhotosAlbumPath() / c.file).value_or("-"))
            << "the file itself is what is edited";
        EXPECT_TRUE(home->navHeaderView()->isHidden()) << "the search box and album button stay off the editor's bar";

        nav->popViewControllerAnimated(false);
        kit::RunLoop::main().advance(0.5);
        ASSERT_EQ(nav->topViewController(), home);
        EXPECT_FALSE(home->navHeaderView()->isHidden());
    }
}

// Cancelling empties the choice and closes the picker at once; an album error closes it half a
// second later. Nothing is opened either way.
TEST_F(HomeAlbumTest, CancelAndAlbumErrorCloseThePickerAndOpenNothing)
{
    auto grid = openPicker();
    ASSERT_TRUE(grid);
    auto picker = QPImagePickerController::sharedInstance();
    ASSERT_TRUE(kit::driver::tap(*grid->cancelButton()));
    kit::RunLoop::main().advance(kit::ViewController::presentationDuration);
    settle();
    EXPECT_FALSE(picker->isPresented());
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    EXPECT_TRUE(home->currentSelectPictures().empty());
    EXPECT_EQ(nav->topViewController(), home);

    ASSERT_TRUE(openPicker());
    picker->didFail(kit::PhotoLibrary::Error {kit::PhotoLibrary::Error::AccessDenied, "refused"});
    kit::RunLoop::main().advance(0.3);
    EXPECT_TRUE(picker->isPresented()) << "the picker stays a moment";
    kit::RunLoop::main().advance(0.2 + kit::ViewController::presentationDuration);
    settle();
    EXPECT_FALSE(picker->isPresented());
    EXPECT_EQ(nav->topViewController(), home);
}

// A picture that was damaged or removed after the grid showed it opens no editor: the home page
// says so and stays usable (the next pick works).
TEST_F(HomeAlbumTest, UnreadablePictureShowsAMessageAndOpensNothing)
{
    const auto album = kit::PhotoLibrary::shared().savedPhotosAlbumPath();
    struct Case {
        const char* file;
        bool remove;
    };
    for (const Case& c : {Case {"IMG_0002.jpg", false}, Case {"IMG_0001.png", true}}) {
        SCOPED_TRACE(c.file);
        auto grid = openPicker();
        ASSERT_TRUE(grid);
        if (c.remove)
            std::filesystem::remove(album / c.file);
        else
            std::ofstream(album / c.file, std::ios::binary | std::ios::trunc) << "\xFF\xD8\xFF\xE0 cut short";
        pick(*grid, c.file);
        EXPECT_EQ(nav->topViewController(), home);
        EXPECT_NE(kit::driver::dumpViewTree(*home->view()).find(HomeViewController::pickReadFailedText), std::string::npos);
        kit::RunLoop::main().advance(2);
    }
    auto grid = openPicker();
    ASSERT_TRUE(grid);
    pick(*grid, "IMG_0003.gif");
    EXPECT_TRUE(editorOnTop());
}

// An album GIF whose few bytes declare more than the kit decodes whole (frames over the pixel
// budget together, on a screen larger than one frame may cost) opens no editor: its first frame
// is never made, and the home page says the picture could not be read.
TEST_F(HomeAlbumTest, AnimationOverTheDecodeLimitsOpensNothing)
{
    const kit::DecodeLimits limits;
    const int side = static_cast<int>(std::sqrt(static_cast<double>(limits.maxFramePixels)));
    const int overBudget = static_cast<int>(limits.maxTotalPixels / (static_cast<std::int64_t>(side) * side)) + 1;
    auto grid = openPicker();
    ASSERT_TRUE(grid);
    std::ofstream(kit::PhotoLibrary::shared().savedPhotosAlbumPath() / "IMG_0003.gif", std::ios::binary | std::ios::trunc)
        << kit::test::gifDeclaring(side, side, overBudget);
    pick(*grid, "IMG_0003.gif");
    EXPECT_EQ(nav->topViewController(), home);
    EXPECT_NE(kit::driver::dumpViewTree(*home->view()).find(HomeViewController::pickReadFailedText), std::string::npos);
}

// The largest ordinary album pictures open the editor on their file, measured and read at the
// editor's size on a worker (a GIF of several frames plays from the file); files of a few bytes
// declaring far more open nothing and the home page says so.
TEST_F(HomeAlbumTest, TheLargestOrdinaryPicturesOpenTheEditorAndLyingOnesOpenNothing)
{
    const auto album = kit::PhotoLibrary::shared().savedPhotosAlbumPath();
    auto tryPicture = [&](const kit::test::AlbumPicture& c) {
        // Written over the fixture's picture of the same kind, so the grid lists it.
        const std::string file = c.ending == ".gif" ? "IMG_0003.gif" : c.ending == ".jpg" ? "IMG_0002.jpg" : "IMG_0001.png";
        auto grid = openPicker();
        if (!grid)
            return std::shared_ptr<ImageEditViewController>();
        std::ofstream(album / file, std::ios::binary | std::ios::trunc) << c.bytes;
        pick(*grid, file);
        return editorOnTop();
    };
    for (const auto& c : kit::test::largestOrdinaryPictures()) {
        SCOPED_TRACE(c.name);
        auto editor = tryPicture(c);
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->pictureFile.data(), c.bytes);
        EXPECT_FALSE(editor->fileRefused());
        EXPECT_EQ(editor->playsFromBytes(), c.frames > 1);
        ASSERT_TRUE(editor->editImage);
        EXPECT_LE(std::max(editor->editImage->pixelWidth(), editor->editImage->pixelHeight()), std::ceil(ImageEditViewController::pictureViewPixels()));
        nav->popViewControllerAnimated(false);
        kit::RunLoop::main().advance(0.5);
    }
    for (const auto& c : kit::test::lyingPictures()) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(tryPicture(c));
        EXPECT_EQ(nav->topViewController(), home);
        EXPECT_NE(kit::driver::dumpViewTree(*home->view()).find(HomeViewController::pickReadFailedText), std::string::npos);
        kit::RunLoop::main().advance(2);
    }
}
