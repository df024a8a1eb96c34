#include "Kit/Core/RunLoop.h"
#include "Kit/Net/ImageCache.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Lists/CollectionViewFlowLayout.h"
#include "Main/Catalogue/DynamicCollectionView.h"
#include "Main/Catalogue/DynamicCollectionViewCell.h"
#include "Main/Catalogue/HotTemplateView.h"
#include "Main/Support/Common.h"
#include "Main/Template/AnimatedThumbnailFixture.h"

using namespace mirel;

class AnimatedCellTest : public mirel::test::AnimatedThumbnailFixture {
protected:
    std::shared_ptr<CategoryHotModel> model(const std::string& gifThumb, bool playing = false)
    {
        auto m = std::make_shared<CategoryHotModel>();
        m->thumb = "t/still-" + gifThumb + ".png";
        m->gif_thumb = gifThumb;
        m->is_gif = true;
        m->isPlay = playing;
        return m;
    }

    std::shared_ptr<DynamicCollectionViewCell> cellShowing(std::shared_ptr<CategoryHotModel> m)
    {
        auto cell = std::make_shared<DynamicCollectionViewCell>(kit::Rect {0, 0, 100, 115});
        cell->setTemplateModel(std::move(m));
        layOut(*cell);
        return cell;
    }

    void press(DynamicCollectionViewCell& cell) { cell.playPicturesAction(*cell.playButton()); }
};

// Play shows the stop button at once and the animation when its first frame arrives, played from
// the file (an animation of one frame as a still, still counting as playing); stop brings the still back at once and the template
// stays stopped, its frames kept in memory.
TEST_F(AnimatedCellTest, PlayAndStop)
{
    for (int frames : {3, 1}) {
        SCOPED_TRACE(frames);
        const std::string path = "t/play" + std::to_string(frames) + ".gif";
        serve(path, greyFramesGif(frames));
        auto m = model(path);
        auto cell = cellShowing(m);
        EXPECT_FALSE(cell->playButton()->isSelected());
        EXPECT_TRUE(cell->showGifImgView()->isHidden());

        press(*cell);
        EXPECT_TRUE(cell->playButton()->isSelected()) << "stop shows before any frame";
        EXPECT_FALSE(m->isPlay);
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return cell->isShowingAnimation(); }, 10));
        EXPECT_TRUE(m->isPlay);
        EXPECT_TRUE(cell->showImgView()->isHidden());
        // The first frame stands in; the view plays the file's frames at its own size.
        EXPECT_EQ(cell->frames()->frames().size(), 1u);
        if (frames > 1) {
            EXPECT_NE(cell->showGifImgView()->playback(), nullptr);
        }

        press(*cell);
        EXPECT_FALSE(cell->playButton()->isSelected());
        EXPECT_FALSE(m->isPlay);
        EXPECT_FALSE(cell->showImgView()->isHidden());
        EXPECT_TRUE(cell->showGifImgView()->isHidden());
        EXPECT_FALSE(cell->showGifImgView()->image()) << "the animation no longer runs";
        EXPECT_TRUE(cell->frames());
        layOut(*cell);
        EXPECT_FALSE(cell->isShowingAnimation()) << "a stopped template stays still at the next layout";
    }
}

// An animation in the image cache's memory plays at the press, without the network; a playing
// template shown again (a layout pass) restarts from memory too.
TEST_F(AnimatedCellTest, AnimationInMemoryPlaysWithoutTheNetwork)
{
    const std::string path = "t/cached.gif";
    auto image = kit::Image::makeAnimated({kit::Bitmap::make(4, 4), kit::Bitmap::make(4, 4)}, {0.1, 0.1});
    kit::ImageCache::shared().storeImage(image, {}, kit::ImageCache::keyForUrl(picBaseURL() + path));
    auto m = model(path);
    auto cell = cellShowing(m);
    press(*cell);
    EXPECT_TRUE(cell->isShowingAnimation());
    EXPECT_EQ(cell->frames(), image) << "the cached frames themselves, not a copy";
    EXPECT_TRUE(m->isPlay);

    auto again = cellShowing(m);
    EXPECT_TRUE(again->isShowingAnimation());
    EXPECT_TRUE(again->playButton()->isSelected());
    // Every transfer over (a load from the network is one until the server has answered it).
    ASSERT_TRUE(waitForPictureLoads());
    EXPECT_TRUE(server.requestsTo("/pic/" + path).empty());
}

// Results that arrive late are dropped: after the cell was given another template, and after
// stop was pressed before the frames came. Neither template is marked as playing.
TEST_F(AnimatedCellTest, LateFramesAreDropped)
{
    serve("t/slow.gif", greyFramesGif(3));
    server.setMisbehaviourForTesting("/pic/t/slow.gif", {.delaySeconds = 0.5});

    auto first = model("t/slow.gif");
    auto cell = cellShowing(first);
    press(*cell);
    auto second = model("t/other.gif");
    cell->setTemplateModel(second);
    layOut(*cell);
    EXPECT_FALSE(cell->playButton()->isSelected());

    auto stopped = model("t/slow.gif");
    auto other = cellShowing(stopped);
    press(*other);
    press(*other);

    ASSERT_TRUE(waitForPictureLoads());
    for (auto* c : {cell.get(), other.get()}) {
        EXPECT_FALSE(c->isShowingAnimation());
        EXPECT_FALSE(c->frames());
        EXPECT_FALSE(c->playButton()->isSelected());
    }
    EXPECT_FALSE(first->isPlay);
    EXPECT_FALSE(second->isPlay);
    EXPECT_FALSE(stopped->isPlay);
}

// An animation that cannot be loaded shows "loading2.png" in the animation view and changes
// nothing else: the still stays in view under the stop button, the template is not playing.
TEST_F(AnimatedCellTest, FailedAnimationKeepsTheStill)
{
    auto m = model("t/missing.gif");
    auto cell = cellShowing(m);
    press(*cell);
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return cell->showGifImgView()->image() == kit::Image::named("loading2.png"); }, 10));
    EXPECT_FALSE(m->isPlay);
    EXPECT_FALSE(cell->showImgView()->isHidden());
    EXPECT_TRUE(cell->showGifImgView()->isHidden());
    EXPECT_TRUE(cell->playButton()->isSelected());
}

// A suspended cell (its grid hidden) stops its animation but the template keeps playing; the
// cell plays again when the suspension ends.
TEST_F(AnimatedCellTest, SuspendedCellShowsItsStillUntilResumed)
{
    serve("t/suspend.gif", greyFramesGif(2));
    auto m = model("t/suspend.gif");
    auto cell = cellShowing(m);
    press(*cell);
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return cell->isShowingAnimation(); }, 10));

    cell->setPlaybackSuspended(true);
    EXPECT_FALSE(cell->showGifImgView()->image());
    EXPECT_FALSE(cell->showImgView()->isHidden());
    layOut(*cell);
    EXPECT_FALSE(cell->isShowingAnimation());
    EXPECT_TRUE(m->isPlay);

    cell->setPlaybackSuspended(false);
    layOut(*cell);
    // Its first frame again from the disk store (a view keeps no animation whole in memory),
    // then the file plays.
    EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return cell->isShowingAnimation(); }, 10));
}

// Hiding an animated grid (a segment switch) suspends the playing cells it shows; showing it
// again resumes them from the frames in memory.
TEST_F(AnimatedCellTest, HiddenGridSuspendsItsPlayingCells)
{
    const std::string path = "t/grid.gif";
    auto image = kit::Image::makeAnimated({kit::Bitmap::make(4, 4), kit::Bitmap::make(4, 4)}, {0.1, 0.1});
    kit::ImageCache::shared().storeImage(image, {}, kit::ImageCache::keyForUrl(picBaseURL() + path));
    auto layout = std::make_shared<kit::CollectionViewFlowLayout>();
    layout->sectionInset = {0, 15, 0, 15};
    auto grid = std::make_shared<DynamicCollectionView>(kit::Rect {0, 0, screenWidth(), 400}, layout);
    grid->dataList()->push_back(model(path, true));
    grid->reloadData();
    grid->layoutIfNeeded();
    auto cell = std::dynamic_pointer_cast<DynamicCollectionViewCell>(grid->cellForItemAtIndexPath(kit::IndexPath {0, 0}));
    ASSERT_TRUE(cell);
    cell->layoutIfNeeded();
    EXPECT_TRUE(cell->isShowingAnimation());

    grid->setHidden(true);
    cell->layoutIfNeeded();
    EXPECT_FALSE(cell->isShowingAnimation());
    EXPECT_TRUE(cell->templateModel()->isPlay);
    grid->setHidden(false);
    cell->layoutIfNeeded();
    EXPECT_TRUE(cell->isShowingAnimation());
}

// The hot grid's footer pieces: hidden for an empty list; below the content they stretch only
// once the grid's bottom edge lies more than 50 pt below the end of the content.
TEST(HotGridFooterTest, PiecesStretchPastFiftyPoints)
{
    auto layout = std::make_shared<kit::CollectionViewFlowLayout>();
    layout->sectionInset = {0, 15, 0, 15};
    auto grid = std::make_shared<CurrentHotTemplateView>(kit::Rect {0, 0, screenWidth(), 400}, layout);
    grid->reloadData();
    grid->layoutIfNeeded();
    ASSERT_TRUE(grid->startImgView());
    EXPECT_TRUE(grid->startImgView()->isHidden()) << "empty list";

    for (int i = 0; i < 12; ++i) {
        auto m = std::make_shared<CategoryHotModel>();
        m->templateId = i + 1;
        grid->dataList()->push_back(m);
    }
    grid->reloadData();
    grid->layoutIfNeeded();
    const double content = grid->contentSize().height;
    ASSERT_GT(content, 400);
    grid->setContentOffset({0, content - 400}); // the bottom row at the bottom edge
    grid->layoutIfNeeded();
    EXPECT_FALSE(grid->endImgView()->isHidden());
    const kit::Rect end = grid->endImgView()->frame();
    const kit::Rect line = grid->lineImgView()->frame();
    EXPECT_DOUBLE_EQ(grid->startImgView()->bottom(), 51);

    grid->setContentOffset({0, content - 400 + 50});
    EXPECT_EQ(grid->endImgView()->frame(), end) << "at 50 pt nothing moves";
    EXPECT_EQ(grid->lineImgView()->frame(), line);
    grid->setContentOffset({0, content - 400 + 51});
    EXPECT_DOUBLE_EQ(grid->endImgView()->bottom(), 61);
    EXPECT_DOUBLE_EQ(grid->lineImgView()->frame().height(), 1);
    grid->setContentOffset({0, content - 400 + 120});
    EXPECT_DOUBLE_EQ(grid->endImgView()->bottom(), 130);
    EXPECT_DOUBLE_EQ(grid->lineImgView()->frame().height(), 70);
}
