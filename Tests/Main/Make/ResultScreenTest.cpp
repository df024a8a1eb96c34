#include "Kit/Services/ServiceSettings.h"
#include "Kit/Testing/Driver.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Navigation/NavigationController.h"
#include "Main/Make/MakerFixture.h"
#include "Main/Make/SaveAndShareViewController.h"
#include "Support/LargestPictures.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace mirel;
using namespace mirel::test;

class ResultScreenTest : public MakerFixture {
protected:
    // The result screen of a made picture, an animation's when `animation` names its file.
    std::shared_ptr<SaveAndShareViewController> push(float ratio, kit::ImagePtr image = picture(100, 50), std::filesystem::path animation = {})
    {
        makeStack();
        auto result = std::make_shared<SaveAndShareViewController>();
        result->shareImage = std::move(image);
        result->heightAndWidthRatio = ratio;
        result->imageLocalName = "0123.png";
        result->sharesAnimation = !animation.empty();
        result->animationFile = std::move(animation);
        nav->pushViewController(result, false);
        kit::RunLoop::main().advance(0.5);
        return result;
    }
};

// The preview square is 163.5/667 of the height, 40/667 down; the ratio shapes it.
TEST_F(ResultScreenTest, PictureLayoutFollowsTheRatio)
{
    struct Case {
        float ratio;
        double width, height;
    } cases[] = {
        {1.0f, 163.5, 163.5},
        {0.5f, 327, 163.5}, // twice as wide as high: S / ratio wide
        {2.0f, 81.75, 163.5},
        {0.0f, 163.5, 0},
        {std::numeric_limits<float>::quiet_NaN(), 163.5, 0}, // a picture of no width collapses
    };
    for (const auto& c : cases) {
        auto result = push(c.ratio);
        auto& v = *result->pictureView();
        EXPECT_NEAR(v.width(), c.width, 1e-6) << c.ratio;
        EXPECT_NEAR(v.height(), c.height, 1e-6) << c.ratio;
        EXPECT_NEAR(v.left(), (375 - c.width) / 2, 1e-6) << c.ratio;
        EXPECT_NEAR(v.top(), 40, 1e-6);
    }
}

TEST_F(ResultScreenTest, ShareRowNoteAndButtons)
{
    auto result = push(1);
    auto& row = *result->shareView;
    const double side = 54;
    struct Button {
        std::shared_ptr<kit::Button> button;
        std::shared_ptr<kit::Label> label;
        std::int64_t tag;
        const char* text;
    } buttons[] = {
        {row.weiChatButtonView, row.weiChatLable, 151, "微信"},
        {row.friendButtonView, row.friendLable, 153, "朋友圈"},
        {row.qqButtonView, row.qqLable, 152, "QQ好友"},
        {row.qqzoneButtonView, row.qqzoneLable, 150, "QQ空间"},
    };
    for (auto& b : buttons) {
        EXPECT_EQ(b.button->tag(), b.tag);
        EXPECT_EQ(b.button->width(), side);
        EXPECT_EQ(b.button->top(), 26);
        EXPECT_EQ(b.label->text(), b.text);
        EXPECT_EQ(b.label->left(), b.button->left());
        EXPECT_EQ(b.label->top(), 26 + side + 10);
        EXPECT_TRUE(b.button->backgroundImageForState(kit::ControlStateDisabled));
    }
    // Centred: two buttons each side of the middle, 37/325 of the width apart.
    EXPECT_NEAR(row.friendButtonView->right(), 375 / 2.0 - 375 * 18.5 / 325, 1e-6);
    EXPECT_NEAR(row.qqButtonView->left(), 375 / 2.0 + 375 * 18.5 / 325, 1e-6);
    EXPECT_NEAR(row.friendButtonView->left() - row.weiChatButtonView->right(), 375 * 37 / 325.0, 1e-6);
    EXPECT_NEAR(row.qqzoneButtonView->left() - row.qqButtonView->right(), 375 * 37 / 325.0, 1e-6);
    EXPECT_EQ(row.height(), 129);
    EXPECT_EQ(result->sendToLabel()->top(), 332);
    EXPECT_EQ(result->sendToLabel()->left(), row.weiChatButtonView->left());
    EXPECT_EQ(row.top(), 332 + 17 + 12);

    // The note and the check mark, centred together under the picture.
    EXPECT_EQ(result->noteLabel()->text(), "已保存到本地相册和我的制作");
    double below = result->pictureView()->bottom() + 27;
    EXPECT_NEAR(result->noteLabel()->top(), below, 1e-6);
    EXPECT_NEAR(result->checkMarkView()->top(), below - 3, 1e-6);
    EXPECT_NEAR(result->noteLabel()->left(), result->checkMarkView()->right() + 10, 1e-6);
    double total = 24 + 10 + result->noteLabel()->width();
    EXPECT_NEAR(result->checkMarkView()->left(), (375 - total) / 2, 1e-6);
}

// Buttons follow the installed apps, asked again each time the screen comes back.
TEST_F(ResultScreenTest, ButtonsFollowTheInstalledApps)
{
    kit::ServiceSettings::setWeChatInstalled(false);
    auto result = push(1);
    auto& row = *result->shareView;
    EXPECT_FALSE(row.weiChatButtonView->isEnabled());
    EXPECT_FALSE(row.friendButtonView->isEnabled());
    EXPECT_TRUE(row.qqButtonView->isEnabled());
    EXPECT_TRUE(row.qqzoneButtonView->isEnabled());

    // Covered by another screen while WeChat is installed and QQ removed.
    nav->pushViewController(std::make_shared<BaseViewController>(), false);
    kit::RunLoop::main().advance(0.5);
    kit::ServiceSettings::setWeChatInstalled(true);
    kit::ServiceSettings::setQQInstalled(false);
    nav->popViewControllerAnimated(false);
    kit::RunLoop::main().advance(0.5);
    EXPECT_TRUE(row.weiChatButtonView->isEnabled());
    EXPECT_TRUE(row.friendButtonView->isEnabled());
    EXPECT_FALSE(row.qqButtonView->isEnabled());
    EXPECT_FALSE(row.qqzoneButtonView->isEnabled());
}

TEST_F(ResultScreenTest, BackAndHome)
{
    auto middle = std::make_shared<BaseViewController>();
    makeStack();
    nav->pushViewController(middle, false);
    auto result = std::make_shared<SaveAndShareViewController>();
    nav->pushViewController(result, false);
    kit::RunLoop::main().advance(0.5);
    ASSERT_TRUE(kit::driver::tap(*result->backButton()));
    kit::RunLoop::main().advance(1);
    EXPECT_EQ(nav->topViewController(), middle);

    nav->pushViewController(result, false);
    kit::RunLoop::main().advance(0.5);
    ASSERT_TRUE(kit::driver::tap(*result->homeButton()));
    kit::RunLoop::main().advance(1);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

// A long made animation plays every frame on the result screen, from its file a frame at a time:
// its still first frame shows at once, and the frames go on past the 48 of a 1080p recording
// that a whole decode's limits would read.
TEST_F(ResultScreenTest, ALongMadeAnimationPlaysEveryFrame)
{
    const auto& pictures = kit::test::largestOrdinaryPictures();
    const auto& recording = *std::ranges::find(pictures, "a 1080p recording of 55 frames", &kit::test::AlbumPicture::name);
    auto& cache = kit::ImageCache::shared();
    cache.storeSharedBytes(nullptr, std::make_shared<const std::vector<std::uint8_t>>(recording.bytes.begin(), recording.bytes.end()), "made.gif");
    cache.waitForDiskWritesForTesting();
    auto still = picture(96, 54);
    auto result = push(1080.0f / 1920, still, cache.diskPathForKey("made.gif"));
    EXPECT_EQ(result->pictureView()->image(), still) << "the first frame at once";
    kit::AnimationPlayback* playback = result->pictureView()->playback();
    ASSERT_TRUE(playback);
    EXPECT_EQ(kit::test::playUntilPosition(*playback, 54), 54);
    EXPECT_EQ(playback->frameCount(), 55u) << "every frame, in the first loop";
    EXPECT_FALSE(playback->isDamaged());
}
