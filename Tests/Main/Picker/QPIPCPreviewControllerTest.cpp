#include "Kit/Core/Clock.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Testing/Driver.h"
#include "Kit/Testing/ViewTree.h"
#include "Kit/UI/Views/StatusBar.h"
#include "Kit/UI/Views/Window.h"
#include "Main/Picker/QPIPCAlbumsController.h"
#include "Main/Picker/QPIPCAssetsController.h"
#include "Main/Picker/QPIPCPreviewController.h"
#include "Main/Picker/QPImagePickerController.h"
#include "Support/PhotoLibraryFixture.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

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

} // namespace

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
    EXPECT_TRUE(pages.imageViewAtIndex(9)->image());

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
