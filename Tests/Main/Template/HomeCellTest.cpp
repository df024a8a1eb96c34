#include "Kit/Core/RunLoop.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/ImageView.h"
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
    EXPECT_FALSE(cell->showImgView()->isAnimating());
    EXPECT_TRUE(cell->playButton()->isSelected());
    EXPECT_TRUE(one->isPlay);

    cell->setTemplateModel(model("t/still.png", "t/three.gif", true));
    layOut(*cell);
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return cell->showImgView()->isAnimating(); }, 10));
    EXPECT_EQ(cell->showImgView()->animationImages().size(), 3u);
}

// A tile reused for another template while its animated thumbnail is still loading: the late
// frames are not shown and the new template is not marked as playing.
TEST_F(HomeCellTest, LateAnimatedLoadAfterReuseIsDropped)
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
    ASSERT_TRUE(waitForPictureLoads());
    EXPECT_FALSE(cell->showImgView()->isAnimating());
    EXPECT_TRUE(cell->showImgView()->animationImages().empty());
    EXPECT_FALSE(second->isPlay);
    EXPECT_FALSE(cell->playButton()->isSelected());
}
