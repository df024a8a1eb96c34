#include "Kit/Core/Clock.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Testing/ViewTree.h"
#include "Kit/Testing/Driver.h"
#include "Main/ToolClass/QPIPCAlbumsController.h"
#include "Main/ToolClass/QPIPCAssetsController.h"
#include "Main/ToolClass/QPIPCPreviewController.h"
#include "Main/ToolClass/QPImagePickerController.h"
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

TEST(QPIPCPreviewControllerTest, KeepsOnlyNeighbouringPagesAndChoosesThroughTheTile)
{
    TemporaryHome home;
    Clock::useManual();
    QPImagePickerController::resetSharedForTesting();
    makePhotoAlbum("Twelve", 12);
    auto picker = QPImagePickerController::sharedInstance();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !picker->albumsController()->isLoadingAssetsGroups(); }));
    QPImagePickerPresentation presentation;
    presentation.maximumNumberOfPhotosToBeSelected = 1; // single selection, ordinary behaviour
    picker->present(presentation, {}, {});
    auto grid = std::dynamic_pointer_cast<QPIPCAssetsController>(picker->topScreen());
    ASSERT_TRUE(grid);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return grid->isLoaded(); }));
    const auto& tiles = grid->assets();
    ASSERT_EQ(tiles.size(), 12u);

    grid->qpGridItemDidTapAction(*tiles[9]);
    auto preview = grid->preview();
    ASSERT_TRUE(preview);
    EXPECT_EQ(picker->overlay(), preview->view());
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
    preview->didPressBottomRightButtonAction();
    EXPECT_TRUE(tiles[0]->selected());
    EXPECT_EQ(preview->bottomRightButtonState(), 2);
    pages.setContentOffset({width, 0});
    EXPECT_EQ(preview->bottomRightButtonState(), 0);
    preview->didPressBottomRightButtonAction();
    EXPECT_FALSE(tiles[1]->selected());
    EXPECT_EQ(preview->bottomRightButtonState(), 0);
    EXPECT_NE(driver::dumpViewTree(*grid->view()).find("最多可添加1个表情"), std::string::npos);

    preview->didPressBottomMiddleButtonAction();
    EXPECT_TRUE(preview->zoomView());
    preview->didPressBottomLeftButtonAction();
    EXPECT_EQ(picker->overlay(), nullptr);
    QPImagePickerController::resetSharedForTesting();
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
