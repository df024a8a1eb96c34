/*
 * Lets a test drive a reply composer on a minimal thread screen against the sample server and then
 * read what came of it on both sides. The fixture's set-up picks one post of each needed kind, and
 * open() puts a fresh screen for a post into a window and returns its composer. Tests then add
 * pictures to the local stores, choose them by key, send, and wait on the main run loop until the
 * send has ended. Results are read from the server's board and request record, and from the host
 * screen, which keeps the own replies it was handed. Reads of the board take its mutex, so the
 * helpers that do so must not be called while a test holds it.
 */
#pragma once

#include "Kit/Core/Clock.h"
#include "Kit/Core/Weak.h"
#include "Kit/Graphics/GifEncoder.h"
#include "Kit/Graphics/ImageDecoder.h"
#include "Kit/Graphics/PngCodec.h"
#include "Kit/Net/ImageCache.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Navigation/AlertController.h"
#include "Kit/UI/Views/Window.h"
#include "Main/Composer/ReplyComposer.h"
#include "Main/Foundation/AppSettings.h"
#include "Main/Foundation/Registry.h"
#include "Main/Make/MakerFixture.h"
#include "Main/Model/UserInfoModel.h"
#include "Main/Network/LoginModel.h"
#include "Main/Network/WrapperFixture.h"
#include "Main/Picker/QPImagePickerController.h"
#include "Main/Screens/BaseNavViewController.h"
#include "Main/Screens/BaseViewController.h"
#include "Main/Store/SQLiteManager.h"
#include "Main/Support/Common.h"
#include "Server/CommunityData.h"
#include "Support/PictureSupport.h"
#include "Support/WindowTeardown.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace mirel::test {

// A thread screen as small as a composer needs: a reply list above the bar, the ids, and a record
// of the own replies it was handed.
class ComposerHostScreen : public BaseViewController, public ReplyComposerHost {
public:
    ComposerHostScreen(std::int64_t themeId, std::int64_t topicId, ReplyComposer::Configuration configuration)
        : m_themeId(themeId)
        , m_topicId(topicId)
        , m_configuration(std::move(configuration))
    {
    }

    void viewDidLoad() override
    {
        BaseViewController::viewDidLoad();
        // The list is made before the composer is installed, so composerReplyList() has a view to
        // return from the moment the composer knows its host.
        replyList = std::make_shared<kit::View>(kit::Rect {0, 0, screenWidth(), screenHeight() - topBarsHeight - 53});
        view()->addSubview(replyList);
        // The composer gets shared ownership of this very screen, so the screen must already be
        // held by a shared_ptr when its view loads, as it is in open().
        composer = ReplyComposer::install(std::shared_ptr<ReplyComposerHost>(kit::sharedFrom(this)), m_configuration);
    }

    kit::ViewController& composerScreen() override { return *this; }
    std::int64_t composerThemeId() const override { return m_themeId; }
    std::int64_t composerTopicId() const override { return m_topicId; }
    std::shared_ptr<kit::View> composerReplyList() override { return replyList; }
    void composerDidPostReply(const ComposerOwnReply& reply) override { ownReplies.push_back(reply); }
    bool composerHandlesRefusal(const kit::Json& reply) override
    {
        // False leaves the refusal to the composer, which shows its error message; true means this
        // screen has dealt with it, and the counter stands for the privilege window a real thread
        // screen would open.
        if (!handlesNotFollowing || replyMessage(reply) != "not_follow_this_theme")
            return false;
        ++privilegeWindows;
        return true;
    }

    std::shared_ptr<kit::View> replyList;
    std::shared_ptr<ReplyComposer> composer;
    std::vector<ComposerOwnReply> ownReplies;
    bool handlesNotFollowing = false;
    int privilegeWindows = 0;

private:
    std::int64_t m_themeId;
    std::int64_t m_topicId;
    ReplyComposer::Configuration m_configuration;
};

// The composer on a host screen, signed in against the sample server, with pictures in the
// local lists to choose from.
class ComposerFixture : public WrapperFixture {
protected:
    void SetUp() override
    {
        WrapperFixture::SetUp();
        auto& store = SQLiteManager::shareSQLiteManager();
        ASSERT_TRUE(store.initNearByDatabase() && store.initMyFavoriteDatabase() && store.initMadeDatabase());
        // With this setting present a send goes straight out. Tests of the nickname question
        // remove it first.
        AppSettings::setBool(SettingsKeys::firstSendBBS, true);
        auto user = std::make_shared<UserInfoModel>();
        user->name = "回复测试者";
        user->avatar = "av/1.png";
        LoginModel::shareLoginModel().userInfoModel = user;
        QPImagePickerController::resetSharedForTesting();
        auto& board = server.community().board();
        // Held to the end of the set-up, as the loop reads the live posts.
        std::scoped_lock lock(board.mutex());
        for (auto& [id, post] : board.posts) {
            // The first post of each kind is kept as a copy, so its comment list stays as it was
            // before the test: a test that sends one reply expects post->comments.size() + 1 from
            // commentsOf().
            if (post.kind == 3 && !discussion)
                discussion = post;
            if (post.kind == 1 && !duel)
                duel = post;
        }
        ASSERT_TRUE(discussion && duel);
    }

    void TearDown() override
    {
        // The fixture lets go of its own references first, so that they don't keep the screens
        // alive past the closing of the window.
        host.reset();
        nav.reset();
        closeWindowAndDrain(window);
        WrapperFixture::TearDown();
    }

    // The reference belongs to the current host, which the next open() replaces; take the new one
    // each time and don't go on using the old.
    ReplyComposer& open(ReplyComposer::Configuration configuration, const server::PostRecord& post)
    {
        if (window)
            window->setHidden(true);
        host = std::make_shared<ComposerHostScreen>(post.themeId, post.id, std::move(configuration));
        nav = std::make_shared<BaseNavViewController>(host);
        window = std::make_shared<kit::Window>();
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        // The composer exists only once the screen's viewDidLoad has run, which must have happened
        // before the return below dereferences it.
        kit::Window::layoutAllWindows();
        kit::RunLoop::main().runPending(); // the keyboard's lists fill
        return *host->composer;
    }

    // A picture kept in the image cache under a key of its own and listed as recently used.
    std::string addPicture(std::uint32_t colour, bool animated = false)
    {
        // The counter keeps keys apart within a test: a still and then an animation give
        // COMPOSER1.gif and COMPOSER2A.gif. A still's key ends in .gif too, though its bytes are
        // PNG.
        const std::string key = "COMPOSER" + std::to_string(++m_pictures) + (animated ? "A.gif" : ".gif");
        kit::ImagePtr image;
        std::string bytes;
        if (animated) {
            std::vector<kit::Bitmap> frames;
            // The colour fills 8, 16 and then all 24 columns, the rest being black, so no two
            // frames are the same.
            for (std::uint32_t i = 0; i < 3; ++i)
                frames.push_back(kit::test::makeBitmap(24, 24, [&](int x, int) { return x < 8 * static_cast<int>(i + 1) ? colour : 0xFF000000u; }));
            bytes = *kit::GifEncoder::encode(frames, {0.1, 0.1, 0.1}, 0);
        } else {
            bytes = *kit::PngCodec::encode(kit::test::makeBitmap(32, 32, [&](int, int) { return colour; }));
        }
        image = *kit::ImageDecoder::decode(bytes);
        kit::ImageCache::shared().storeImage(image, std::vector<std::uint8_t>(bytes.begin(), bytes.end()), key);
        SQLiteManager::shareSQLiteManager().updateNearBy({key, key, nullptr});
        return key;
    }

    // Choosing a key that is already chosen takes it out again, which tests use to drop a picture.
    void choose(ReplyComposer& composer, const std::string& key)
    {
        auto cell = std::make_shared<KeyBoardCollectionViewCell>(kit::Rect {0, 0, 60, 60});
        composer.keyBoardFaceViewClick(key, *cell);
    }

    bool waitForSendToEnd(ReplyComposer& composer, double seconds = 20)
    {
        // The result is fixed before the settling time, so a send that ends only during it still
        // counts as timed out.
        bool ended = kit::RunLoop::main().runUntil([&] { return !composer.isSending(); }, seconds);
        settle(0.15);
        return ended;
    }

    std::vector<server::CommentRecord> commentsOf(std::int64_t topicId)
    {
        auto& board = server.community().board();
        std::scoped_lock lock(board.mutex());
        std::vector<server::CommentRecord> out;
        for (auto id : board.posts.at(topicId).comments)
            out.push_back(board.comments.at(id));
        return out;
    }

    // Counts by substring over the requests recorded since the last clearRequests(), so
    // "/comment/add" matches a reply to whichever topic.
    std::size_t requestsTo(const std::string& pathPart)
    {
        auto all = apiRequests();
        return static_cast<std::size_t>(std::ranges::count_if(all, [&](const server::RecordedRequest& r) { return r.path.find(pathPart) != std::string::npos; }));
    }

    std::vector<std::string> huds() { return hudTexts(*host->view()); }

    // The middle pixel of a picture the server holds, by its address or its path on the picture
    // host; 0 when the server holds no such picture.
    std::uint32_t uploadedColour(const std::string& address)
    {
        const std::string base = server.pictureBase();
        const std::string path = address.starts_with(base) ? address.substr(base.size()) : address;
        auto stored = server.community().picture(path);
        if (!stored)
            return 0;
        auto image = kit::ImageDecoder::decode(stored->bytes);
        // Bytes that can't be decoded also give 0, which no opaque colour can equal, since its
        // alpha is 0xFF.
        if (!image || !*image)
            return 0;
        const auto& bitmap = (*image)->bitmap();
        return kit::test::pixelAt(bitmap, bitmap.width / 2, bitmap.height / 2);
    }

    // Whether two opaque colours are alike within what a JPEG at half quality changes.
    static bool alike(std::uint32_t a, std::uint32_t b)
    {
        // Blue, green and red are compared each on its own; alpha is left out.
        for (int shift : {0, 8, 16}) {
            const int x = static_cast<int>((a >> shift) & 0xFF), y = static_cast<int>((b >> shift) & 0xFF);
            // A difference of exactly 24 still passes: 0x80 and 0x98 are alike, 0x80 and 0x99 are
            // not.
            if (std::abs(x - y) > 24)
                return false;
        }
        return true;
    }

    // What the screen presents (modal screens sit on its navigation stack).
    std::shared_ptr<kit::ViewController> presented()
    {
        return host->presentedViewController() ? host->presentedViewController() : nav->presentedViewController();
    }

    std::optional<server::PostRecord> discussion;
    std::optional<server::PostRecord> duel;
    std::shared_ptr<ComposerHostScreen> host;
    std::shared_ptr<BaseNavViewController> nav;
    std::shared_ptr<kit::Window> window;

private:
    int m_pictures = 0;
};

} // namespace mirel::test
