#include "Kit/Core/RunLoop.h"
#include "Kit/Graphics/GifEncoder.h"
#include "Kit/Graphics/Image.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Main/Network/NetworkFixture.h"
#include "Main/Template/HomeCollectionViewCell.h"

using namespace mirel;

namespace {

std::string gif(int frames)
{
    std::vector<kit::Bitmap> bitmaps;
    for (int i = 0; i < frames; ++i) {
        kit::Bitmap b = kit::Bitmap::make(8, 8);
        for (std::size_t p = 0; p + 3 < b.pixels.size(); p += 4) {
            b.pixels[p] = b.pixels[p + 1] = b.pixels[p + 2] = static_cast<std::uint8_t>(i * 60);
            b.pixels[p + 3] = 255;
        }
        bitmaps.push_back(b);
    }
    return *kit::GifEncoder::encode(bitmaps, std::vector<double>(frames, 0.1), 0);
}

} // namespace

class HomeCellTest : public mirel::test::NetworkFixture {
protected:
    void serve(const std::string& path, std::string bytes)
    {
        server.community().storePicture(path, server::StoredPicture {std::move(bytes), "image/gif"});
    }

    std::shared_ptr<TemplateModel> model(const std::string& thumb, const std::string& gifThumb, bool playing)
    {
        auto m = std::make_shared<TemplateModel>();
        m->thumb = thumb;
        m->gif_thumb = gifThumb;
        m->is_gif = true;
        m->isPlay = playing;
        return m;
    }

    void layOut(HomeCollectionViewCell& cell)
    {
        cell.setNeedsLayout();
        cell.layoutIfNeeded();
    }
};

// An "animated" thumbnail of one frame shows as a still picture and the button stays on stop
// (so a tap still stops it); one of several frames plays.
TEST_F(HomeCellTest, OneFrameAnimatedThumbnailShowsAsAStill)
{
    serve("t/one.gif", gif(1));
    serve("t/three.gif", gif(3));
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
    serve("t/slow.gif", gif(3));
    server.setMisbehaviourForTesting("/pic/t/slow.gif", {.delaySeconds = 0.5});
    auto cell = std::make_shared<HomeCollectionViewCell>(kit::Rect {0, 0, 100, 115});
    auto first = model("t/none.png", "t/slow.gif", true);
    cell->setTemplateModel(first);
    layOut(*cell);

    auto second = model("t/none2.png", "t/none2.gif", false);
    cell->setTemplateModel(second);
    layOut(*cell);
    kit::RunLoop::main().runUntil([] { return false; }, 1.5);
    EXPECT_FALSE(cell->showImgView()->isAnimating());
    EXPECT_TRUE(cell->showImgView()->animationImages().empty());
    EXPECT_FALSE(second->isPlay);
    EXPECT_FALSE(cell->playButton()->isSelected());
}
