#include "Kit/Core/RunLoop.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Main/Support/Common.h"
#include "Main/Template/AnimatedThumbnailFixture.h"
#include "Main/Template/HomeCollectionViewCell.h"

using namespace mirel;

class HomeCellTest : public mirel::test::AnimatedThumbnailFixture {
protected:
    std::shared_ptr<TemplateModel> model(const std::string& thumb, const std::string& gifThumb, bool playing)
    {
        auto m = std::make_shared<TemplateModel>();
        m->thumb = thumb;
        m->gif_thumb = gifThumb;
        m->is_gif = true;
        m->isPlay = playing;
        return m;
    }
};

// An "animated" thumbnail of one frame shows as a still picture and the button stays on stop
// (so a tap still stops it); one of several frames plays.
TEST_F(HomeCellTest, OneFrameAnimatedThumbnailShowsAsAStill)
{
    serve("t/one.gif", greyFramesGif(1));
    serve("t/three.gif", greyFramesGif(3));
    auto cell = std::make_shared<HomeCollectionViewCell>(kit::Rect {0, 0, 100, 115});
    auto one = model("t/still.png", "t/one.gif", true);
    cell->setTemplateModel(one);
    layOut(*cell);
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return cell->showImgView()->image() && cell->showImgView()->image()->pixelWidth() == 8; }, 10));
    EXPECT_FALSE(cell->showImgView()->image()->isAnimated());
    EXPECT_TRUE(cell->playButton()->isSelected());
    EXPECT_TRUE(one->isPlay);

    cell->setTemplateModel(model("t/still.png", "t/three.gif", true));
    layOut(*cell);
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return cell->isShowingAnimation(); }, 10));
    // The view plays the file at its own size behind its first frame: no copy of its frames is
    // made or held.
    EXPECT_EQ(cell->showImgView()->image()->frames().size(), 1u);
    EXPECT_NE(cell->showImgView()->playback(), nullptr);
    EXPECT_TRUE(cell->showImgView()->animationImages().empty());
}

// Play shows the animated thumbnail, a layout pass while it plays loads nothing again, stop goes
// back to the still, and an animation that fails to load shows the failure picture.
TEST_F(HomeCellTest, PlayStopAndAFailedAnimation)
{
    serve("t/three.gif", greyFramesGif(3));
    auto cell = std::make_shared<HomeCollectionViewCell>(kit::Rect {0, 0, 100, 115});
    auto m = model("t/still.png", "t/three.gif", false);
    cell->setTemplateModel(m);
    layOut(*cell);
    EXPECT_FALSE(cell->playButton()->isSelected());

    cell->playPicturesAction(*cell->playButton());
    EXPECT_TRUE(m->isPlay);
    EXPECT_TRUE(cell->playButton()->isSelected());
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return cell->isShowingAnimation(); }, 10));
    const auto playing = cell->showImgView()->image();
    layOut(*cell);
    EXPECT_EQ(cell->showImgView()->image(), playing) << "a layout pass keeps the animation";
    EXPECT_EQ(cell->showImgView()->imageUrl(), picBaseURL() + "t/three.gif");

    cell->playPicturesAction(*cell->playButton());
    EXPECT_FALSE(m->isPlay);
    EXPECT_FALSE(cell->playButton()->isSelected());
    EXPECT_FALSE(cell->isShowingAnimation());
    EXPECT_NE(cell->showImgView()->image(), playing);

    auto broken = model("t/still.png", "t/missing.gif", true);
    cell->setTemplateModel(broken);
    layOut(*cell);
    const auto failure = kit::Image::named("loading2.png");
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return cell->showImgView()->image() == failure; }, 10));
    EXPECT_FALSE(cell->isShowingAnimation());
}

// A tile given another template while its animated thumbnail is still loading, its late answer
// landing before the tile's next layout pass (setting the model only stores it): the answer
// belongs to the template the tile no longer holds, so a failure does not put the failure
// picture over the new template, and nothing is marked as playing. The pass that follows shows
// the new template's still.
TEST_F(HomeCellTest, LateAnimatedLoadAfterReuseIsDropped)
{
    server.setMisbehaviourForTesting("/pic/t/slow.gif", {.status = 500, .delaySeconds = 0.5});
    auto cell = std::make_shared<HomeCollectionViewCell>(kit::Rect {0, 0, 100, 115});
    auto first = model("t/none.png", "t/slow.gif", true);
    cell->setTemplateModel(first);
    layOut(*cell);
    const auto placeholder = kit::Image::named("loading.png");
    ASSERT_EQ(cell->showImgView()->image(), placeholder);

    auto second = model("t/none2.png", "t/none2.gif", false);
    cell->setTemplateModel(second);
    ASSERT_TRUE(waitForPictureLoads());
    EXPECT_EQ(cell->showImgView()->imageUrl(), picBaseURL() + "t/slow.gif") << "the late answer came to this tile";
    EXPECT_NE(cell->showImgView()->image(), kit::Image::named("loading2.png"));
    EXPECT_EQ(cell->showImgView()->image(), placeholder);
    EXPECT_FALSE(cell->isShowingAnimation());
    EXPECT_FALSE(second->isPlay);

    layOut(*cell);
    ASSERT_TRUE(waitForPictureLoads());
    EXPECT_FALSE(cell->isShowingAnimation());
    EXPECT_FALSE(cell->showImgView()->image() && cell->showImgView()->image()->isAnimated());
    EXPECT_FALSE(second->isPlay);
    EXPECT_FALSE(cell->playButton()->isSelected());
}

// The same reuse with its layout pass before the late answer: the tile's next load replaces the
// slow one inside the picture view, which cancels it, so its frames never reach the tile.
TEST_F(HomeCellTest, ReuseLaidOutCancelsTheSlowAnimatedLoad)
{
    serve("t/slow.gif", greyFramesGif(3));
    server.setMisbehaviourForTesting("/pic/t/slow.gif", {.delaySeconds = 0.5});
    auto cell = std::make_shared<HomeCollectionViewCell>(kit::Rect {0, 0, 100, 115});
    auto first = model("t/none.png", "t/slow.gif", true);
    cell->setTemplateModel(first);
    layOut(*cell);

    auto second = model("t/none2.png", "t/none2.gif", false);
    cell->setTemplateModel(second);
    layOut(*cell);
    EXPECT_NE(cell->showImgView()->imageUrl(), picBaseURL() + "t/slow.gif");
    ASSERT_TRUE(waitForPictureLoads());
    EXPECT_FALSE(cell->isShowingAnimation());
    EXPECT_FALSE(cell->showImgView()->image() && cell->showImgView()->image()->isAnimated());
    EXPECT_FALSE(second->isPlay);
    EXPECT_FALSE(cell->playButton()->isSelected());
}
