/*
 * Drives the picture maker end to end on a launched app: it fetches templates, opens one, types a
 * caption, saves, checks the result screen and then shares through four buttons. SetUp() signs in
 * and leaves `stack` on tab 2; after that openMaker(), typeCaption(), saveAndWait() and
 * shareEverywhere() depend on order, because each starts from the screen the one before left on
 * top. The caption is judged by pixels: the made picture is compared with an uncaptioned one, and
 * clear differences are counted inside and outside the template's caption rectangle. The still
 * test builds its uncaptioned picture with the maker's own compositing, while the animated test
 * uses the source GIF's frames.
 */
#include "EndToEnd/LaunchFixture.h"
#include "Kit/Core/Clock.h"
#include "Kit/Core/Files.h"
#include "Kit/Core/Keychain.h"
#include "Kit/Core/NotificationCenter.h"
#include "Kit/Core/Paths.h"
#include "Kit/Graphics/AnimatedGif.h"
#include "Kit/Graphics/GifDecoder.h"
#include "Kit/Graphics/ImageDecoder.h"
#include "Kit/Graphics/PngCodec.h"
#include "Kit/Net/ImageCache.h"
#include "Kit/Services/Outbox.h"
#include "Kit/Testing/Driver.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Text/TextField.h"
#include "Main/Foundation/AppSettings.h"
#include "Main/Make/CaptionFitting.h"
#include "Main/Make/EditViewController.h"
#include "Main/Make/MadePicture.h"
#include "Main/Make/SaveAndShareViewController.h"
#include "Main/Model/TemplateModel.h"
#include "Main/Screens/BaseNavViewController.h"
#include "Main/Share/QQConnect.h"
#include "Main/Store/SQLiteManager.h"
#include "Main/Support/UIUtilTool.h"
#include "Support/PictureSupport.h"

#include <algorithm>
#include <cmath>

using namespace mirel;
using namespace mirel::test;

namespace {

// A null list counts as zero rows, so a check for one row fails with a readable number instead of
// dereferencing null.
std::size_t madeRows()
{
    auto rows = SQLiteManager::shareSQLiteManager().findAllMadeManager();
    return rows ? rows->size() : 0;
}

// Gives the largest difference of the four 8-bit channels, not their sum. For 0xFF102030 against
// 0xFF105030 only 0x20 and 0x50 differ, so the result is 48.
int channelDifference(std::uint32_t a, std::uint32_t b)
{
    int d = 0;
    // Both channels become int before the subtraction; unsigned values would wrap around whenever
    // the second one is larger.
    for (int shift : {0, 8, 16, 24})
        d = std::max(d, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    return d;
}

// Pixels where the made frame differs clearly from the template frame of the same size:
// inside the caption rectangle (pixels) and outside it (with a margin for the outline).
struct CaptionPixels {
    int inside = 0;
    int outside = 0;
};

// The loops run over the size of `made` and read `plain` at the same coordinates, so `plain` must
// be at least as large. A step above 1 samples a coarser grid and shrinks both counts, which the
// callers' thresholds would have to follow.
CaptionPixels captionPixels(const kit::Bitmap& made, const kit::Bitmap& plain, kit::Rect rect, int step = 1)
{
    CaptionPixels out;
    const double margin = 3;
    for (int y = 0; y < made.height; y += step) {
        for (int x = 0; x < made.width; x += step) {
            // Differences below 60 in the strongest channel are ignored, so slight colour shifts,
            // such as a GIF palette can bring, do not count as caption.
            if (channelDifference(kit::test::pixelAt(made, x, y), kit::test::pixelAt(plain, x, y)) < 60)
                continue;
            // The margin widens the rectangle on all four sides, with the far edge excluded: for x
            // = 10 and width = 20, columns 7 to 32 count as inside.
            bool in = x >= rect.x() - margin && x < rect.x() + rect.width() + margin && y >= rect.y() - margin && y < rect.y() + rect.height() + margin;
            ++(in ? out.inside : out.outside);
        }
    }
    return out;
}

} // namespace

class MakerRoadTest : public LaunchFixture {
protected:
    void SetUp() override
    {
        LaunchFixture::SetUp();
        // Stored before launchAndSignIn(), so the value is already in place when the app starts.
        AppSettings::setBool(SettingsKeys::isFirstLaunch, true);
        launchAndSignIn();
        shell()->setSelectedIndex(2);
        advance(1);
        stack = shell()->navigationControllerAt(2);
        // The callback captures this fixture, so TearDown() has to remove the observer. The count
        // runs on through the whole test and is not reset between saves.
        kit::NotificationCenter::defaultCenter().addObserver(this, Notifications::updateEmojiKeyBoardMadeData,
            [this](const kit::Notification&) { ++madeNotifications; });
    }

    void TearDown() override
    {
        kit::NotificationCenter::defaultCenter().removeObserver(this);
        // Cache writes may still be running when a test ends; they are finished here so that none
        // lands while the base class tears down.
        kit::ImageCache::shared().waitForDiskWritesForTesting();
        LaunchFixture::TearDown();
    }

    // The templates of a catalogue list, as the grids get them.
    std::vector<std::shared_ptr<TemplateModel>> templates(const std::string& path, Params params)
    {
        std::vector<std::shared_ptr<TemplateModel>> out;
        bool done = false;
        CSNetWokingConnect::requestWithURLForHeader(path, params, "GET", LoginModel::storedTicket(),
            [&](const std::optional<kit::Json>& reply) {
                // A missing reply or one without "templates" leaves the list empty. Like the error
                // callback it still sets `done`, so the wait ends early and the tests' own checks
                // on the list report the problem.
                if (reply && reply->contains("templates"))
                    for (auto& t : (*reply)["templates"])
                        out.push_back(TemplateModel::initWithDictionary(t));
                done = true;
            },
            [&](const NetError&) { done = true; });
        EXPECT_TRUE(waitFor([&] { return done; }));
        return out;
    }

    // Opens the maker on the shown stack as a template tap does, and waits for its picture.
    std::shared_ptr<EditViewController> openMaker(const TemplateModel& model)
    {
        auto maker = std::make_shared<EditViewController>();
        maker->setTemplate(model, nullptr);
        stack->pushViewController(maker, true);
        advance(1);
        // isPush() serves as the signal that the template has arrived. A timeout is only recorded
        // and the maker is returned anyway, which is why the tests assert templateImage() or
        // templateBytes() next.
        EXPECT_TRUE(waitFor([&] { return maker->isPush(); })) << "the template never arrived";
        advance(0.5);
        return maker;
    }

    // Returns null after a timeout, since ASSERT_ macros cannot be used in a function that returns
    // a value; callers must check the pointer.
    std::shared_ptr<SaveAndShareViewController> saveAndWait(EditViewController& maker)
    {
        EXPECT_TRUE(kit::driver::tap(*maker.saveButton()));
        // The second tap must not start a second save. The tests prove that afterwards by
        // expecting one notification and one made row.
        EXPECT_TRUE(kit::driver::tap(*maker.saveButton())) << "a second tap while saving";
        if (!waitFor([&] { return std::dynamic_pointer_cast<SaveAndShareViewController>(stack->topViewController()) != nullptr; }, 20)) {
            ADD_FAILURE() << "the result screen never came";
            return nullptr;
        }
        advance(1);
        // The callers read the saved bytes from the disk cache straight away, so the pending
        // writes have to be done first.
        kit::ImageCache::shared().waitForDiskWritesForTesting();
        return std::dynamic_pointer_cast<SaveAndShareViewController>(stack->topViewController());
    }

    // Types a caption: an input-method composition, then plain typing.
    void typeCaption(EditViewController& maker)
    {
        // An ASSERT_ failure leaves only this helper; the calling test carries on.
        ASSERT_TRUE(kit::driver::tap(*maker.inputTextFiled()));
        auto& field = *maker.inputTextFiled();
        field.setText("");
        // Each marked text replaces the one before, so the label must read "women" and not
        // "wowomen". insertText() then replaces the whole composition, which leaves just the two
        // characters in front of the typed ones.
        field.setMarkedText("wo");
        field.setMarkedText("women");
        EXPECT_EQ(maker.titleLabel()->text(), "women") << "the label follows the composition";
        field.insertText("我们");
        ASSERT_TRUE(kit::driver::type("下班吧"));
        EXPECT_EQ(field.text(), "我们下班吧");
        EXPECT_EQ(maker.titleLabel()->text(), "我们下班吧");
        ASSERT_TRUE(kit::driver::pressReturn());
        advance(0.5);
    }

    // Holds for still and animated results alike. The four buttons must be enabled here because
    // shareEverywhere() taps them next.
    void expectResultScreen(SaveAndShareViewController& result)
    {
        EXPECT_EQ(result.sendToLabel()->text(), "发送到");
        EXPECT_EQ(result.noteLabel()->text(), "已保存到本地相册和我的制作");
        EXPECT_EQ(result.homeButton()->titleForState(kit::ControlStateNormal), std::optional<std::string>("首页"));
        auto& row = *result.shareView;
        EXPECT_EQ(row.weiChatLable->text(), "微信");
        EXPECT_EQ(row.friendLable->text(), "朋友圈");
        EXPECT_EQ(row.qqLable->text(), "QQ好友");
        EXPECT_EQ(row.qqzoneLable->text(), "QQ空间");
        for (auto& b : {row.weiChatButtonView, row.friendButtonView, row.qqButtonView, row.qqzoneButtonView})
            EXPECT_TRUE(b->isEnabled()) << b->tag();
        EXPECT_EQ(result.pictureView()->image(), result.shareImage);
    }

    // Taps each share button in turn: the message each one hands over (as the Outbox keeps it)
    // and the two usage events after it.
    void shareEverywhere(SaveAndShareViewController& result, const std::string& storedBytes, bool animated)
    {
        // A QQ sign-in on record, so QQ and Qzone shares go out at once.
        kit::Json record = {{"qq_accessToken", "TOKEN"}, {"qq_uid", "UID"}, {"qq_expires", kit::Clock::wallNow() + 3600}};
        // Has to be stored before the first QQ tap: without a sign-in the share would wait for
        // one, and the check for one new message per tap would fail.
        ASSERT_TRUE(kit::Keychain::set(QQConnect::storedSignInKey, record.dump()));
        struct Case {
            std::shared_ptr<kit::Button> button;
            std::string service, target, kind, sendEvent, templateEvent;
        } cases[] = {
            {result.shareView->weiChatButtonView, "wechat", "session", animated ? "emoticon" : "picture", "emotion_page_send_to_wx", "template_share_to_wx"},
            {result.shareView->friendButtonView, "wechat", "timeline", animated ? "emoticon" : "picture", "emotion_page_send_to_moment", "template_share_to_moments"},
            {result.shareView->qqButtonView, "qq", "chat", "image", "emotion_page_send_to_qq", "template_share_to_qq"},
            // Pictures and animations for Qzone go to the QQ chat target.
            {result.shareView->qqzoneButtonView, "qq", "chat", "image", "emotion_page_send_to_qzone", "template_share_to_qzone"},
        };
        Events expected;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.sendEvent);
            std::size_t before = kit::Outbox::messages().size();
            ASSERT_TRUE(kit::driver::tap(*c.button));
            advance(0.5);
            // The last path is taken as the message just sent, so this relies on the Outbox
            // listing messages in sending order.
            auto paths = kit::Outbox::messages();
            ASSERT_EQ(paths.size(), before + 1) << "one message per tap";
            auto text = kit::readFile(paths.back());
            ASSERT_TRUE(text);
            auto m = kit::parseJson(*text).value_or(kit::Json());
            EXPECT_EQ(m["service"], c.service);
            EXPECT_EQ(m["target"], c.target);
            // WeChat messages carry the kind inside "media", QQ messages at the top level.
            EXPECT_EQ(c.service == "wechat" ? m["media"]["kind"] : m["kind"], c.kind);
            EXPECT_EQ(m["title"], "分享图片");
            EXPECT_EQ(m["description"], animated ? "分享gif" : "");
            if (animated) {
                EXPECT_EQ(kit::readFile(kit::Paths::outbox() / m["pictureFile"].get<std::string>()), storedBytes) << "the stored GIF itself";
            }
            // Two events per tap, in this order, so four taps give eight entries.
            expected.emplace_back(c.sendEvent, result.imageUrlStr);
            expected.emplace_back(c.templateEvent, std::to_string(result.templateId));
        }
        // Other events are mixed into `sent`, so only the share events are picked out, and their
        // order and number must then match exactly. `sent` is not cleared first: a second call in
        // the same test would also find the events of the first.
        Events shares;
        for (auto& e : sent) {
            if (e.first.starts_with("emotion_page_send_to_") || e.first.starts_with("template_share_to_"))
                shares.push_back(e);
        }
        EXPECT_EQ(shares, expected);
    }

    std::shared_ptr<BaseNavViewController> stack;
    int madeNotifications = 0;
};

TEST_F(MakerRoadTest, StillTemplateCaptionedSavedAndShownOnce)
{
    auto list = templates("template/hot/list/", {{"cls", std::int64_t {1}}});
    // Skips null entries as well as animations, since a list entry may have failed to become a
    // model.
    auto it = std::find_if(list.begin(), list.end(), [](auto& t) { return t && !t->is_gif; });
    ASSERT_NE(it, list.end());
    // A reference into `list`, which therefore has to outlive all uses of the model.
    const TemplateModel& model = **it;
    auto maker = openMaker(model);
    ASSERT_TRUE(maker->templateImage());
    typeCaption(*maker);

    auto result = saveAndWait(*maker);
    ASSERT_TRUE(result);
    expectResultScreen(*result);
    EXPECT_EQ(madeNotifications, 1);
    EXPECT_EQ(madeRows(), 1u);
    auto saves = sentStartingWith("template_save");
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].second, std::to_string(model.templateId) + "_" + model.title);

    // The PNG: the picture view's size at scale 2; its key; the cache holds exactly these bytes.
    auto made = result->shareImage;
    const double displayed = maker->duelImageView()->width();
    // View sizes can be fractional, hence the rounding: a width of 160.3 gives 320.6 and so 321
    // pixels.
    EXPECT_EQ(made->pixelWidth(), std::lround(displayed * 2));
    EXPECT_EQ(made->pixelHeight(), std::lround(maker->duelImageView()->height() * 2));
    EXPECT_EQ(result->imageLocalName, UIUtilTool::generateFileNameForImage(made));
    auto bytes = kit::ImageCache::shared().bytesFromDisk(result->imageLocalName);
    ASSERT_TRUE(bytes);
    // Decodes what was stored on disk, so the caption check below covers the saved file and not
    // just the picture in memory.
    auto png = kit::PngCodec::decode(std::string(bytes->begin(), bytes->end()));
    ASSERT_TRUE(png);
    EXPECT_EQ((*png)->pixelWidth(), made->pixelWidth());

    // The caption stands inside its rectangle and nowhere else.
    auto rect = CaptionFitting::rectangleFromArray(model.position);
    ASSERT_TRUE(rect);
    double r = made->pixelWidth() / static_cast<double>(maker->templateImage()->pixelWidth());
    // The position holds left, top, right and bottom in template pixels. With a template 300 wide
    // and a picture 600 wide, r is 2, and {30, 200, 270, 280} becomes origin (60, 400) and size
    // 480 by 160. One ratio serves both axes, so the view must keep the template's proportions.
    kit::Rect pixels {(*rect)[0] * r, (*rect)[1] * r, ((*rect)[2] - (*rect)[0]) * r, ((*rect)[3] - (*rect)[1]) * r};
    auto transparent = kit::Image::make(kit::Bitmap::make(10, 10), 2);
    // Goes through the same compositing with an empty overlay, so scaling affects both pictures
    // alike and the count outside can be required to be exactly 0.
    auto plain = MadePictureRendering::compositeStill(*maker->templateImage(), maker->duelImageView()->size(), *transparent, 2);
    auto caption = captionPixels((*png)->bitmap(), plain->bitmap(), pixels);
    EXPECT_GT(caption.inside, 100);
    EXPECT_EQ(caption.outside, 0);

    shareEverywhere(*result, std::string(bytes->begin(), bytes->end()), false);

    // Back and the same save again: one made-list row, a second notification.
    ASSERT_TRUE(kit::driver::tap(*result->backButton()));
    advance(1);
    ASSERT_EQ(stack->topViewController(), maker);
    // The same maker still holds the caption, so the same picture is made again and its derived
    // file name repeats.
    auto again = saveAndWait(*maker);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->imageLocalName, result->imageLocalName);
    EXPECT_EQ(madeRows(), 1u);
    EXPECT_EQ(madeNotifications, 2);

    // "首页" leaves the result screen and the maker together.
    ASSERT_TRUE(kit::driver::tap(*again->homeButton()));
    advance(1);
    // Only the tab's root screen is left.
    EXPECT_EQ(stack->viewControllers().size(), 1u);
}

TEST_F(MakerRoadTest, AnimatedTemplateGetsTheCaptionOnEveryFrame)
{
    auto list = templates("template/animation/popular", {});
    ASSERT_FALSE(list.empty());
    const TemplateModel& model = *list.front();
    ASSERT_TRUE(model.is_gif);
    auto maker = openMaker(model);
    ASSERT_TRUE(maker->templateBytes());
    ASSERT_TRUE(kit::GifDecoder::matches(kit::bytesView(maker->templateBytes())));
    typeCaption(*maker);

    auto result = saveAndWait(*maker);
    ASSERT_TRUE(result);
    expectResultScreen(*result);
    EXPECT_EQ(madeRows(), 1u);
    EXPECT_EQ(madeNotifications, 1);

    auto bytes = kit::ImageCache::shared().bytesFromDisk(result->imageLocalName);
    ASSERT_TRUE(bytes);
    std::string gifBytes(bytes->begin(), bytes->end());
    ASSERT_TRUE(gifBytes.starts_with("GIF89a"));
    auto made = kit::AnimatedGif::decode(gifBytes, 1);
    auto source = kit::AnimatedGif::decode(kit::bytesView(maker->templateBytes()), 1);
    ASSERT_TRUE(made);
    ASSERT_TRUE(source);
    // Must stop the test on a mismatch, because the loop below uses one index for the frames of
    // both animations.
    ASSERT_EQ(made->frames().size(), source->frames().size());
    EXPECT_EQ(made->loopCount(), 0) << "a made GIF loops forever";
    // The made GIF gives its frames the mean delay of the source: delays of 0.05 and 0.15 become
    // 0.1 each. GIF stores hundredths of a second, so rounding can move a delay by up to 0.005,
    // the tolerance used below.
    const double each = source->duration() / static_cast<double>(source->frames().size());
    auto rect = CaptionFitting::rectangleFromArray(model.position);
    ASSERT_TRUE(rect);
    // No scaling here, unlike in the still test: the made frames keep the source's pixel size.
    kit::Rect pixels {(*rect)[0], (*rect)[1], (*rect)[2] - (*rect)[0], (*rect)[3] - (*rect)[1]};
    for (std::size_t i = 0; i < made->frames().size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        EXPECT_EQ(made->frames()[i].width, source->frames()[i].width);
        EXPECT_EQ(made->frames()[i].height, source->frames()[i].height);
        EXPECT_NEAR(made->delays()[i], each, 0.005);
        auto caption = captionPixels(made->frames()[i], source->frames()[i], pixels);
        EXPECT_GT(caption.inside, 50);
        EXPECT_EQ(caption.outside, 0);
    }
    EXPECT_FLOAT_EQ(result->heightAndWidthRatio, 1.0f);
    // The result screen: the first frame as a still, the stored animation played in its view.
    EXPECT_FALSE(result->shareImage->isAnimated());
    EXPECT_TRUE(result->sharesAnimation);
    // The name comes from the whole animation, not from the still first frame in shareImage.
    EXPECT_EQ(result->imageLocalName, UIUtilTool::generateFileNameForImage(made));
    auto* playback = result->pictureView()->playback();
    ASSERT_TRUE(playback);
    playback->frame(kit::Clock::now());
    // A frame may not be ready at the first request, so the main run loop turns until one is there
    // and decoding has ended; only then is the frame count compared.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return playback->frame(kit::Clock::now()) && !playback->isDecoding(); }, 20));
    EXPECT_EQ(playback->frameCount(), made->frames().size());
    shareEverywhere(*result, gifBytes, true);
}
