#include "ComposerFixture.h"

#include "Main/Foundation/AppConfig.h"

#include "Kit/Core/NotificationCenter.h"
#include "Kit/Graphics/FirstFrameJpeg.h"
#include "Kit/Graphics/JpegCodec.h"
#include "Kit/Graphics/PixelBudget.h"
#include "Kit/Graphics/TextLayout.h"
#include "Kit/UI/Controls/Label.h"
#include "Main/Mine/ModifyNameViewController.h"
#include "Server/PostService.h"

using namespace mirel;

namespace {

class ReplySendTest : public test::ComposerFixture {
protected:
    void type(ReplyComposer& composer, const std::string& text)
    {
        composer.commentTextView()->setText(text);
        composer.textViewDidChange(*composer.commentTextView());
    }

    void followTheme(std::int64_t themeId, bool follow = true)
    {
        auto& board = server.community().board();
        std::scoped_lock lock(board.mutex());
        auto& themes = board.ensureUser(userId).followedThemes;
        if (follow)
            themes.insert(themeId);
        else
            themes.erase(themeId);
    }

    std::size_t count(const std::vector<std::string>& texts, const std::string& text) { return static_cast<std::size_t>(std::ranges::count(texts, text)); }

    static constexpr std::uint32_t colours[8] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF, 0xFF808080, 0xFFFFFFFF};
};

TEST_F(ReplySendTest, ATextReplyGoesOutOnceAndShowsAtOnce)
{
    followTheme(discussion->themeId, false);
    // Every follow the server takes reaches the square's theme lists, whatever became of the reply.
    int squareTold = 0;
    auto subscription = kit::NotificationCenter::defaultCenter().subscribe(Notifications::UpdateThemeListTableView,
        [&](const kit::Notification&) { ++squareTold; });
    auto& composer = open(ReplyComposer::discussionConfiguration(), *discussion);
    type(composer, "说得好");
    // The follow succeeds but the reply is refused: nothing claims a success.
    server::Misbehaviour refused;
    refused.body = R"({"rt":0,"message":"太快了"})";
    refused.contentType = "application/json";
    server.setMisbehaviourForTesting("/api/theme/topic/" + std::to_string(discussion->id) + "/comment/add", refused);
    composer.sendButtonAction();
    ASSERT_TRUE(waitForSendToEnd(composer));
    EXPECT_EQ(huds(), (std::vector<std::string> {"错误：太快了"}));
    EXPECT_EQ(composer.commentTextView()->text(), "说得好");
    kit::RunLoop::main().runPending();
    EXPECT_EQ(squareTold, 1);
    server.clearMisbehavioursForTesting();
    followTheme(discussion->themeId, false);
    server.clearRequests();
    const std::size_t before = commentsOf(discussion->id).size();

    // A double tap: the second tap finds the send under way and does nothing.
    composer.sendButtonAction();
    composer.sendButtonAction();
    ASSERT_TRUE(waitForSendToEnd(composer));

    auto comments = commentsOf(discussion->id);
    ASSERT_EQ(comments.size(), before + 1);
    EXPECT_EQ(comments.back().content, "说得好");
    EXPECT_TRUE(comments.back().pics.empty());
    EXPECT_EQ(requestsTo("/theme/follow/"), 1u);
    EXPECT_EQ(requestsTo("/comment/add"), 1u);
    ASSERT_EQ(host->ownReplies.size(), 1u);
    EXPECT_EQ(host->ownReplies[0].name, "回复测试者");
    EXPECT_EQ(host->ownReplies[0].content, "说得好");
    EXPECT_GT(host->ownReplies[0].publishTime, 1'600'000'000'000);
    // The follow was new, and the reply was accepted: both are said, once, only now.
    EXPECT_EQ(count(huds(), "回复成功，并成功关注主题"), 1u);
    EXPECT_EQ(composer.commentTextView()->text(), "");
    EXPECT_FALSE(composer.waitWindow().isShowing());

    // Already following: the own reply at the top of the page is the only answer.
    type(composer, "再说一句");
    composer.sendButtonAction();
    ASSERT_TRUE(waitForSendToEnd(composer));
    EXPECT_EQ(commentsOf(discussion->id).back().content, "再说一句");
    EXPECT_EQ(host->ownReplies.size(), 2u);
    EXPECT_EQ(count(huds(), "回复成功"), 0u);
    kit::RunLoop::main().runPending();
    EXPECT_EQ(squareTold, 2) << "the second follow was new, the third refused as repeated";
}

TEST_F(ReplySendTest, AnEmptyReplyAsksNothingFollowsNothingAndSendsNothing)
{
    AppSettings::remove(SettingsKeys::firstSendBBS);
    for (auto configuration : {ReplyComposer::discussionConfiguration(), ReplyComposer::pictureRequestConfiguration()}) {
        auto& composer = open(configuration, *discussion);
        server.clearRequests();
        composer.sendButtonAction();
        settle(0.15);
        EXPECT_FALSE(composer.isSending());
        EXPECT_TRUE(apiRequests().empty());
        EXPECT_EQ(presented(), nullptr);
        EXPECT_EQ(count(huds(), "输入为空"), 1u);
    }
    // The thread says nothing: its empty text box shows the hint again; an empty choice on the
    // picture page does nothing at all.
    auto& thread = open(ReplyComposer::threadConfiguration(), *duel);
    server.clearRequests();
    thread.sendButtonAction();
    settle(0.15);
    EXPECT_FALSE(thread.textHintLabel()->isHidden());
    thread.popFaceInterFace();
    thread.textHintLabel()->setHidden(true);
    thread.sendButtonAction();
    settle(0.15);
    EXPECT_TRUE(thread.textHintLabel()->isHidden());
    EXPECT_FALSE(thread.isSending());
    EXPECT_TRUE(apiRequests().empty());
    EXPECT_EQ(count(huds(), "输入为空"), 0u);
}

TEST_F(ReplySendTest, PicturesGoInTheOrderChosenAndArriveWhole)
{
    std::vector<std::string> keys;
    for (int i = 0; i < 8; ++i)
        keys.push_back(addPicture(colours[i], i == 3));
    followTheme(discussion->themeId);
    followTheme(duel->themeId);
    struct Host {
        const char* name;
        ReplyComposer::Configuration configuration;
        const server::PostRecord* post;
        std::size_t successMessages; // neither page says anything over the rows its reply adds
    };
    const Host hosts[] = {{"discussion", ReplyComposer::discussionConfiguration(), &*discussion, 0},
        {"duel thread", ReplyComposer::threadConfiguration(), &*duel, 0}};
    for (const Host& h : hosts) {
        for (std::vector<int> order : {std::vector<int> {6}, std::vector<int> {5, 2, 7, 0, 3, 1, 6, 4}}) {
            SCOPED_TRACE(std::string(h.name) + " " + std::to_string(order.size()));
            auto& composer = open(h.configuration, *h.post);
            for (int i : order)
                choose(composer, keys[static_cast<std::size_t>(i)]);
            EXPECT_EQ(composer.numLabel()->text(), std::to_string(order.size()));
            EXPECT_EQ(composer.sendFaceLabel()->text(), "已添加" + std::to_string(order.size()) + "/8张图片");
            server.clearRequests();
            // A double tap sends once.
            composer.sendButtonAction();
            composer.sendButtonAction();
            ASSERT_TRUE(waitForSendToEnd(composer));
            EXPECT_EQ(requestsTo("/comment/add"), 1u);

            auto comment = commentsOf(h.post->id).back();
            ASSERT_EQ(comment.pics.size(), order.size());
            ASSERT_EQ(host->ownReplies.size(), 1u);
            for (std::size_t p = 0; p < order.size(); ++p) {
                // The server's copy is decodable and is the picture chosen at that place.
                auto stored = server.community().picture(comment.pics[p]);
                ASSERT_TRUE(stored);
                auto picture = kit::ImageDecoder::decode(stored->bytes);
                ASSERT_TRUE(picture && *picture);
                const int chosen = order[p];
                if (chosen == 3) {
                    EXPECT_EQ((*picture)->frames().size(), 3u); // the animation went as it is kept
                } else {
                    auto pixel = kit::test::pixelAt((*picture)->bitmap(), 10, 10);
                    EXPECT_NEAR(static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((colours[chosen] >> 16) & 0xFF), 12) << p;
                    EXPECT_NEAR(static_cast<int>(pixel & 0xFF), static_cast<int>(colours[chosen] & 0xFF), 12) << p;
                }
                EXPECT_TRUE(host->ownReplies[0].pictures[p].ends_with(comment.pics[p]));
            }
            EXPECT_TRUE(composer.postImageArrays().empty());
            EXPECT_TRUE(composer.circleImgView()->isHidden());
            EXPECT_EQ(count(huds(), "回复成功"), h.successMessages);
        }
    }
}

// A photo over a whole decode's frame limit (8000 x 6000, 48 megapixels) chosen from the recent
// list goes out as a still like any other: encoded a band of rows at a time, never decoded whole.
TEST_F(ReplySendTest, AnOversizedPhotoIsSent)
{
    const std::string photo = kit::test::plainJpeg(8000, 6000, 0x3366CC);
    ASSERT_FALSE(kit::ImageDecoder::decode(photo)) << "over a whole decode's frame limit";
    const std::string key = "COMPOSER-48MP.gif";
    kit::ImageCache::shared().storeImage(kit::Image::make(kit::test::makeBitmap(80, 60, [](int, int) { return 0xFF3366CCu; })),
        std::vector<std::uint8_t>(photo.begin(), photo.end()), key);
    SQLiteManager::shareSQLiteManager().updateNearBy({key, key, nullptr});
    followTheme(discussion->themeId);
    auto& composer = open(ReplyComposer::discussionConfiguration(), *discussion);
    choose(composer, key);
    composer.sendButtonAction();
    ASSERT_TRUE(waitForSendToEnd(composer, 60));
    auto comment = commentsOf(discussion->id).back();
    ASSERT_EQ(comment.pics.size(), 1u);
    auto stored = server.community().picture(comment.pics[0]);
    ASSERT_TRUE(stored);
    auto size = kit::ImageDecoder::declaredPixelSize(stored->bytes);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, 8000);
    EXPECT_EQ(size->height, 6000);
    auto shown = kit::ImageDecoder::decodeForView(stored->bytes, 1, 100, kit::ImageDecoder::Fit::Inside);
    ASSERT_TRUE(shown);
    const auto pixel = kit::test::pixelAt((*shown)->bitmap(), 10, 10);
    EXPECT_NEAR(static_cast<int>((pixel >> 16) & 0xFF), 0x33, 12);
    EXPECT_NEAR(static_cast<int>(pixel & 0xFF), 0xCC, 12);
}

// A still goes as the largest upload the server takes (the app's setting, by default the sample
// server's own limit): a photo whose still at its own size is no larger goes as that still,
// byte for byte; one a byte larger goes upright at half its sides, within the limit. The limit
// is lowered here so a small photo stands for a 200-megapixel one (whose still is about 14 MB).
TEST_F(ReplySendTest, AStillOverTheUploadLimitIsSentReducedWithinIt)
{
    EXPECT_EQ(AppConfig().maxUploadBytes, server::PostService::kMaxUploadBytes);
    // A photo with a photo's detail, stored on its side (EXIF orientation 6): 900 x 600 upright.
    const std::string photo = kit::test::withExifOrientation(*kit::JpegCodec::encode(kit::test::photoLikeFrame(600, 900, 0), 0.9), 6);
    std::string ownSize;
    ASSERT_TRUE(kit::FirstFrameJpeg::encode(photo, 0.5, [&](std::string_view b) { ownSize.append(b); }, kit::PixelBudget::shared()));
    const std::string key = "COMPOSER-DETAILED.gif";
    kit::ImageCache::shared().storeImage(kit::Image::make(kit::test::makeBitmap(90, 60, [](int, int) { return 0xFF808080u; })),
        std::vector<std::uint8_t>(photo.begin(), photo.end()), key);
    SQLiteManager::shareSQLiteManager().updateNearBy({key, key, nullptr});
    followTheme(discussion->themeId);
    struct Case {
        std::size_t limit;
        int width, height;
    };
    const Case cases[] = {{ownSize.size(), 900, 600}, {ownSize.size() - 1, 450, 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        AppConfig::shared().maxUploadBytes = c.limit;
        auto& composer = open(ReplyComposer::discussionConfiguration(), *discussion);
        choose(composer, key);
        composer.sendButtonAction();
        ASSERT_TRUE(waitForSendToEnd(composer));
        auto comment = commentsOf(discussion->id).back();
        ASSERT_EQ(comment.pics.size(), 1u);
        auto stored = server.community().picture(comment.pics[0]);
        ASSERT_TRUE(stored);
        EXPECT_LE(stored->bytes.size(), c.limit);
        if (c.limit == ownSize.size()) {
            EXPECT_TRUE(stored->bytes == ownSize) << "a still within the limit goes as it always has";
        }
        auto size = kit::ImageDecoder::declaredPixelSize(stored->bytes);
        ASSERT_TRUE(size);
        EXPECT_EQ(size->width, c.width);
        EXPECT_EQ(size->height, c.height);
    }
}

// Both hosts, each with its own words: a failed upload ends the send with one message and keeps
// the choice; a picture whose file has gone ends it before anything is uploaded.
TEST_F(ReplySendTest, AFailedUploadEndsTheSendWithOneMessageAndKeepsTheChoice)
{
    followTheme(discussion->themeId);
    followTheme(duel->themeId);
    std::vector<std::string> keys {addPicture(colours[0]), addPicture(colours[1]), addPicture(colours[2])};
    for (const auto& [configuration, post] : {std::pair {ReplyComposer::discussionConfiguration(), &*discussion},
             std::pair {ReplyComposer::threadConfiguration(), &*duel}}) {
        const ReplyComposerTexts& texts = configuration.texts;
        SCOPED_TRACE(texts.offline);
        server.clearMisbehavioursForTesting();
        server.clearRequests();
        struct Case {
            std::optional<int> status;
            std::string body;
            std::string shown;
        } cases[] = {
            {std::nullopt, R"({"rt":0,"message":"坏了"})", "错误：坏了"},
            {std::nullopt, R"({"rt":1,"file_path":"up/1.png"})", texts.serverError}, // no "full_url"
            {std::nullopt, R"({"rt":7})", texts.serverError},                         // an unknown "rt"
            // A refusal with an HTTP status is the server's answer, never a lost network.
            {503, "{}", texts.serverError},
            {413, R"({"rt":0,"message":"内容太大了"})", "错误：内容太大了"},
        };
        auto& composer = open(configuration, *post);
        for (auto& key : keys)
            choose(composer, key);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.body);
            server::Misbehaviour m;
            m.status = c.status;
            m.body = c.body;
            m.contentType = "application/json";
            server.setMisbehaviourForTesting("/storage/mobile/image/upload", m);
            auto before = huds();
            composer.sendButtonAction();
            ASSERT_TRUE(waitForSendToEnd(composer));
            EXPECT_EQ(count(huds(), c.shown) - count(before, c.shown), 1u);
            EXPECT_FALSE(composer.waitWindow().isShowing());
            EXPECT_EQ(composer.postImageArrays(), keys);
        }
        {
            // Only the second of the three uploads fails: the first one's success does not
            // carry the send on.
            SCOPED_TRACE("second upload fails");
            server::Misbehaviour second;
            second.passFirst = 1;
            second.body = R"({"rt":0,"message":"第二张坏了"})";
            second.contentType = "application/json";
            server.setMisbehaviourForTesting("/storage/mobile/image/upload", second);
            auto before = huds();
            composer.sendButtonAction();
            ASSERT_TRUE(waitForSendToEnd(composer));
            EXPECT_EQ(count(huds(), "错误：第二张坏了") - count(before, "错误：第二张坏了"), 1u);
            EXPECT_FALSE(composer.waitWindow().isShowing());
            EXPECT_EQ(composer.postImageArrays(), keys);
        }
        EXPECT_EQ(requestsTo("/comment/add"), 0u);

        // A chosen picture whose file has gone ends the send before anything is uploaded.
        server.clearMisbehavioursForTesting();
        server.clearRequests();
        auto gone = addPicture(colours[3]);
        choose(composer, gone);
        kit::ImageCache::shared().removeImage(gone);
        composer.sendButtonAction();
        ASSERT_TRUE(waitForSendToEnd(composer));
        EXPECT_EQ(count(huds(), "图片读取失败"), 1u);
        EXPECT_EQ(requestsTo("/image/upload"), 0u);
        EXPECT_EQ(composer.postImageArrays().size(), 4u);
        choose(composer, gone);

        composer.sendButtonAction();
        ASSERT_TRUE(waitForSendToEnd(composer));
        EXPECT_EQ(commentsOf(post->id).back().pics.size(), 3u);
    }
}

// Both hosts: a send is not cut off for being long. Uploads still under way long after what
// used to be the send's deadline (the client's connect and idle limits and 5 s more) finish, and
// the reply goes out.
TEST_F(ReplySendTest, AnUploadStillUnderWayPastTheOldDeadlineFinishes)
{
    kit::Clock::useManual();
    followTheme(discussion->themeId);
    followTheme(duel->themeId);
    std::vector<std::string> keys {addPicture(colours[0]), addPicture(colours[1])};
    const auto& config = AppConfig::shared();
    const double oldDeadline = config.connectTimeoutSeconds + config.requestTimeoutSeconds + 5;
    for (const auto& [configuration, post] : {std::pair {ReplyComposer::discussionConfiguration(), &*discussion},
             std::pair {ReplyComposer::threadConfiguration(), &*duel}}) {
        SCOPED_TRACE(configuration.texts.offline);
        server.clearRequests();
        auto& composer = open(configuration, *post);
        for (auto& key : keys)
            choose(composer, key);
        server::Misbehaviour slow;
        slow.delaySeconds = 1.5;
        server.setMisbehaviourForTesting("/storage/mobile/image/upload", slow);
        composer.sendButtonAction();
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return requestsTo("/image/upload") == 2; }, 10));
        kit::RunLoop::main().advance(oldDeadline + 1);
        EXPECT_TRUE(composer.isSending());
        EXPECT_TRUE(composer.waitWindow().isShowing());
        ASSERT_TRUE(waitForSendToEnd(composer));
        server.clearMisbehavioursForTesting();
        EXPECT_EQ(std::ranges::count(huds(), configuration.texts.offline), 0);
        auto comments = commentsOf(post->id);
        ASSERT_EQ(comments.size(), post->comments.size() + 1);
        EXPECT_EQ(comments.back().pics.size(), 2u);
    }
}

// Both hosts: an upload that stalls (nothing moves either way for the client's idle limit) ends
// the send with the host's offline words, and the next send counts only its own uploads while
// the stalled ones' answers come late.
TEST_F(ReplySendTest, AStalledUploadEndsTheSendAndItsLateAnswersChangeNothing)
{
    AppConfig::shared().requestTimeoutSeconds = 0.8;
    followTheme(discussion->themeId);
    followTheme(duel->themeId);
    std::vector<std::string> keys {addPicture(colours[0]), addPicture(colours[1])};
    for (const auto& [configuration, post] : {std::pair {ReplyComposer::discussionConfiguration(), &*discussion},
             std::pair {ReplyComposer::threadConfiguration(), &*duel}}) {
        SCOPED_TRACE(configuration.texts.offline);
        server.clearRequests();
        auto& composer = open(configuration, *post);
        for (auto& key : keys)
            choose(composer, key);
        server::Misbehaviour stalled;
        stalled.delaySeconds = 2.5;
        stalled.passFirst = 1;
        server.setMisbehaviourForTesting("/storage/mobile/image/upload", stalled);
        composer.sendButtonAction();
        ASSERT_TRUE(waitForSendToEnd(composer));
        EXPECT_FALSE(composer.waitWindow().isShowing());
        EXPECT_EQ(std::ranges::count(huds(), configuration.texts.offline), 1);

        // The next send has one picture.
        server.clearMisbehavioursForTesting();
        choose(composer, keys[0]);
        composer.sendButtonAction();
        ASSERT_TRUE(waitForSendToEnd(composer));
        settle(2.0); // the stalled upload's late answer has come and gone
        auto comments = commentsOf(post->id);
        EXPECT_EQ(comments.size(), post->comments.size() + 1);
        EXPECT_EQ(comments.back().pics.size(), 1u);
        EXPECT_EQ(host->ownReplies.size(), 1u);
    }
}

TEST_F(ReplySendTest, TheFirstSendAsksForTheNicknameBothWays)
{
    AppSettings::remove(SettingsKeys::firstSendBBS);
    auto& composer = open(ReplyComposer::discussionConfiguration(), *discussion);
    type(composer, "第一次");
    server.clearRequests();
    composer.sendButtonAction();
    auto alert = std::dynamic_pointer_cast<kit::AlertController>(presented());
    ASSERT_TRUE(alert);
    kit::RunLoop::main().runUntil([&] { return !alert->isBeingPresented(); }, 5); // answered once it shows
    EXPECT_EQ(alert->title(), "是否修改昵称");
    ASSERT_EQ(alert->actions().size(), 2u);
    EXPECT_EQ(alert->actions()[0]->title(), "不修改");
    EXPECT_EQ(alert->actions()[1]->title(), "修改");

    // "修改": the answer is kept, the editor opens and nothing is sent.
    alert->pressAction(1);
    kit::RunLoop::main().runUntil([&] { return std::dynamic_pointer_cast<BaseNavViewController>(presented()) != nullptr; }, 5);
    auto editorNav = std::dynamic_pointer_cast<BaseNavViewController>(presented());
    ASSERT_TRUE(editorNav);
    auto editor = std::dynamic_pointer_cast<ModifyNameViewController>(editorNav->topViewController());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->currentName, "回复测试者");
    EXPECT_FALSE(AppSettings::object(SettingsKeys::firstSendBBS).is_null());
    EXPECT_FALSE(composer.isSending());
    settle(0.15);
    EXPECT_TRUE(apiRequests().empty());
    // The made list still follows new pictures while and after the editor is up.
    SQLiteManager::shareSQLiteManager().updateMadeManager({"MADE1.png", "MADE1.png", nullptr});
    kit::NotificationCenter::defaultCenter().post(Notifications::updateEmojiKeyBoardMadeData);
    EXPECT_EQ(composer.keyBoardFaceView()->dataListMade.size(), 1u);
    kit::RunLoop::main().runUntil([&] { return !editorNav->isBeingPresented(); }, 5);
    host->dismissViewControllerAnimated(false);
    kit::RunLoop::main().runUntil([&] { return presented() == nullptr; }, 5);

    // "不修改": the reply goes out at once, without following.
    AppSettings::remove(SettingsKeys::firstSendBBS);
    followTheme(discussion->themeId);
    composer.sendButtonAction();
    alert = std::dynamic_pointer_cast<kit::AlertController>(presented());
    ASSERT_TRUE(alert);
    kit::RunLoop::main().runUntil([&] { return !alert->isBeingPresented(); }, 5); // answered once it shows
    alert->pressAction(0);
    ASSERT_TRUE(waitForSendToEnd(composer));
    EXPECT_EQ(commentsOf(discussion->id).back().content, "第一次");
    EXPECT_EQ(requestsTo("/theme/follow/"), 0u);
    EXPECT_EQ(host->ownReplies.size(), 1u);
    EXPECT_EQ(std::ranges::count(huds(), std::string("回复成功")), 0);
}

TEST_F(ReplySendTest, TheThreadSendsWhatWasTouchedLastAndAnswersNotFollowingItself)
{
    auto key = addPicture(colours[2]);
    followTheme(duel->themeId, false);
    auto& composer = open(ReplyComposer::threadConfiguration(), *duel);
    host->handlesNotFollowing = true;
    // Not following, and the nickname question answered "不修改": the thread screen takes the
    // refusal (its privilege window), and no message shows.
    AppSettings::remove(SettingsKeys::firstSendBBS);
    type(composer, "文字");
    composer.sendButtonAction();
    auto alert = std::dynamic_pointer_cast<kit::AlertController>(presented());
    ASSERT_TRUE(alert);
    kit::RunLoop::main().runUntil([&] { return !alert->isBeingPresented(); }, 5); // answered once it shows
    alert->pressAction(0);
    ASSERT_TRUE(waitForSendToEnd(composer));
    EXPECT_EQ(host->privilegeWindows, 1);
    EXPECT_EQ(std::ranges::count_if(huds(), [](const std::string& t) { return t.starts_with("错误"); }), 0);

    // The screen followed; the same text goes out.
    followTheme(duel->themeId);
    composer.sendAfterFollow();
    ASSERT_TRUE(waitForSendToEnd(composer));
    EXPECT_EQ(commentsOf(duel->id).back().content, "文字");
    EXPECT_TRUE(commentsOf(duel->id).back().pics.empty());

    // The panel touched last: the picture goes, with what is typed.
    type(composer, "配图");
    composer.popFaceInterFace();
    choose(composer, key);
    composer.sendButtonAction();
    ASSERT_TRUE(waitForSendToEnd(composer));
    auto last = commentsOf(duel->id).back();
    EXPECT_EQ(last.pics.size(), 1u);
    EXPECT_EQ(last.content, "配图");
    ASSERT_EQ(host->ownReplies.size(), 2u);
    EXPECT_EQ(host->ownReplies[1].pictures.size(), 1u);
    EXPECT_EQ(composer.commentTextView()->text(), "配图") << "a picture reply keeps the text box";
    EXPECT_EQ(count(huds(), "回复成功"), 0u);
}

TEST(PostingWaitWindowTest, SwapsItsPicturesOnlyWhileShownAndStopsWithItsPage)
{
    kit::test::TemporaryHome home;
    kit::Clock::useManual();
    auto wait = std::make_unique<PostingWaitWindow>();
    EXPECT_FALSE(wait->isShowing());
    EXPECT_GT(kit::RunLoop::main().secondsUntilNextTimer(), 1e6);
    wait->show();
    const bool first = wait->showImage();
    kit::RunLoop::main().advance(PostingWaitWindow::swapInterval);
    EXPECT_NE(wait->showImage(), first);
    wait->hide();
    EXPECT_FALSE(wait->isShowing());
    EXPECT_GT(kit::RunLoop::main().secondsUntilNextTimer(), 1e6);
    wait->show();
    wait.reset();
    EXPECT_GT(kit::RunLoop::main().secondsUntilNextTimer(), 1e6);
    kit::Clock::useReal();
}

// The caption under the waiting picture shows whole: a label shows only the whole lines of
// its font that its height holds.
TEST(PostingWaitWindowTest, TheCaptionShowsWhole)
{
    kit::test::TemporaryHome home;
    PostingWaitWindow wait;
    std::shared_ptr<kit::Label> caption;
    for (auto& sub : wait.sendAnImgView()->subviews())
        if (auto label = std::dynamic_pointer_cast<kit::Label>(sub))
            caption = label;
    ASSERT_TRUE(caption);
    EXPECT_EQ(caption->text(), PostingWaitWindow::caption);
    kit::TextLayout::Options wrap;
    wrap.width = caption->frame().width();
    const int needed = std::min(caption->numberOfLines(), kit::TextLayout(caption->text(), caption->font(), kit::Color::black(), wrap).lineCount());
    EXPECT_GE(static_cast<int>(std::floor(caption->frame().height() / caption->font().lineHeight() + 1e-6)), needed);
    EXPECT_LE(caption->frame().maxY(), wait.sendAnImgView()->bounds().height() + 1) << "inside the picture's box";
}

} // namespace
