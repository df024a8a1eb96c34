#include "Desktop/DesktopSession.h"
#include "Kit/Graphics/ImageDecoder.h"
#include "Kit/Graphics/PngCodec.h"
#include "Kit/Net/ImageCache.h"
#include "Main/Network/DuelIngModel.h"
#include "Main/PostRows/PostRowLayout.h"
#include "Main/Store/SQLiteManager.h"
#include "Main/Support/TextMeasuring.h"
#include "Server/Community.h"
#include "Server/CommunityData.h"
#include "Server/FeedService.h"
#include "Server/SampleServer.h"
#include "Support/PictureSupport.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace kit;
using kit::test::DesktopSession;

namespace {

// A picture of one colour in the app's image cache, listed as recently used, so that the reply
// panel offers it.
void recentPicture(const std::string& key, std::uint32_t colour)
{
    const std::string bytes = *PngCodec::encode(kit::test::makeBitmap(64, 64, [&](int, int) { return colour; }));
    auto image = *ImageDecoder::decode(bytes);
    ImageCache::shared().storeImage(image, std::vector<std::uint8_t>(bytes.begin(), bytes.end()), key);
    mirel::SQLiteManager::shareSQLiteManager().updateNearBy({key, key, nullptr});
}

bool replyEventually(const std::function<bool()>& condition, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

} // namespace

// The road of a reply in the real window: a discussion opened from the square, a text typed with
// the keyboard, two pictures chosen from the panel, "发送"; the sample server then holds the reply
// with its text and both pictures, in the order they were chosen.
TEST(ReplyWindowTest, ADiscussionReplyOfTextAndTwoPicturesReachesTheServer)
{
    if (auto missing = DesktopSession::missingTool())
        GTEST_SKIP() << *missing;

    test::TemporaryHome home; // the test writes the app's recent list and image cache in the same home
    mirel::server::SampleServer server;
    ASSERT_GT(server.start(0), 0);

    // Two pictures to choose: the recent list shows the newest first, after its add tile.
    auto& store = mirel::SQLiteManager::shareSQLiteManager();
    ASSERT_TRUE(store.initNearByDatabase() && store.initMyFavoriteDatabase() && store.initMadeDatabase());
    const std::uint32_t red = 0xFFE02020u, blue = 0xFF2040E0u;
    recentPicture("REPLYWINDOW1.gif", red);  // second tile
    recentPicture("REPLYWINDOW2.gif", blue); // first tile
    ASSERT_TRUE(replyEventually([] { return ImageCache::shared().bytesFromDisk("REPLYWINDOW1.gif") && ImageCache::shared().bytesFromDisk("REPLYWINDOW2.gif"); }, 10));

    // The first discussion on the square's first screen, and where its title stands: under the
    // 64-point bars, the pinned rows and the feed bar, by the rows' own height rule.
    mirel::ReplyResult first = mirel::server::FeedService::plaza(server.community().board(), 0, 0);
    auto page = mirel::DuelIngModel::readFeed(first, {mirel::DuelIngModel::PinnedSource::Sticky, mirel::DuelIngModel::Activities::FirstPage,
                                                        mirel::DuelIngModel::UserRecord::None, false});
    ASSERT_TRUE(page.success);
    const double W = 375, S = 667;
    double y = 64 + 0.1 + 43.0 * static_cast<double>(page.topPosts ? page.topPosts->size() : 0) + 45;
    std::optional<Point> title;
    std::int64_t topic = 0;
    for (std::size_t i = 0; i < page.list.size() && !title; ++i) {
        auto post = mirel::PostListModel::initWithDictionary(page.list[i]);
        y += i == 0 ? 0.1 : 9;
        const double height = mirel::calculationTextHeight(mirel::postTitleText(*post), kit::Font::boldSystem(17), W - 30);
        if (post->type == 3) {
            title = Point {W / 2, y + 17 + std::min(height, 20.0) / 2};
            topic = post->postListModelId;
        }
        y += mirel::postRowHeight(*post, W, W) + 1;
    }
    ASSERT_TRUE(title && title->y < S - 57) << "a discussion on the first screen";
    std::size_t repliesBefore = 0;
    {
        auto& board = server.community().board();
        std::scoped_lock lock(board.mutex());
        repliesBefore = board.posts.at(topic).comments.size();
    }

    // Asked about the nickname before, so the first reply goes out without the question.
    DesktopSession session(home.path(), server.apiBase(), "desktop-reply.png", R"({"isFirstLaunch": true, "firstSendBBS": true})");
    if (session.noXServer())
        GTEST_SKIP() << "no X server could start here: " << session.error();
    ASSERT_TRUE(session.ok()) << session.error();
    const Color green = Color::rgb255(65, 190, 115), barGrey = Color::rgb255(0xEE, 0xEE, 0xEE);
    ASSERT_TRUE(session.waitForColour(5, 40, green, 30)) << "the app is up";
    // The square's rows come in; the discussion opens on its page, whose composer bar takes the
    // tab bar's place at the bottom.
    ASSERT_TRUE(session.waitForColour(W - 5, S - 10, [&](const Color& c) { return !DesktopSession::near(c, barGrey, 2); }, 10));
    bool opened = false;
    for (int attempt = 0; attempt < 10 && !opened; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(attempt == 0 ? 2000 : 500)); // the first page's rows
        ASSERT_TRUE(session.click(title->x, title->y));
        opened = session.waitForColour(W - 5, S - 10, [&](const Color& c) { return DesktopSession::near(c, barGrey, 2); }, 5);
    }
    ASSERT_TRUE(opened) << "no composer bar; screenshot " << session.screenshot << "\n" << session.app->output();
    std::this_thread::sleep_for(std::chrono::milliseconds(800)); // no assertion: the push's slide ends

    // The text box (the bar's middle), then the keyboard types: the bar rides on the keyboard.
    const double barTop = S - 53, keyboard = 216;
    ASSERT_TRUE(session.click(W / 2, barTop + 26.5));
    std::this_thread::sleep_for(std::chrono::milliseconds(600)); // no assertion: the keyboard's slide
    ASSERT_TRUE(session.type("hello mirel"));

    // The picture button at the bar's left end puts the keyboard away and opens the panel, whose
    // first page holds the add tile and the two pictures.
    ASSERT_TRUE(session.click(10 + 13, barTop - keyboard + 26.5));
    const double side = (W - 75) / 4, panelHeight = (15 + side) * 2 + 60, panelTop = S - panelHeight;
    const Point firstTile {15 + (side + 15) + side / 2, panelTop + 15 + side / 2};
    const Point secondTile {15 + 2 * (side + 15) + side / 2, panelTop + 15 + side / 2};
    auto near = [](std::uint32_t argb) {
        return [argb](const Color& c) {
            return std::abs(c.red255() - static_cast<int>((argb >> 16) & 0xFF)) < 24 && std::abs(c.green255() - static_cast<int>((argb >> 8) & 0xFF)) < 24
                && std::abs(c.blue255() - static_cast<int>(argb & 0xFF)) < 24;
        };
    };
    std::optional<Color> seen;
    // The album's pictures are decoded for the panel: slow under the sanitizers on a loaded machine.
    ASSERT_TRUE(session.waitForColour(firstTile.x, firstTile.y, near(blue), 30, &seen))
        << "the panel's first picture (last " << DesktopSession::describe(seen) << "); screenshot " << session.screenshot << "\n"
        << session.app->output();
    ASSERT_TRUE(session.waitForColour(secondTile.x, secondTile.y, near(red), 5, &seen)) << DesktopSession::describe(seen);

    // Red first, then blue; then "发送" at the right end of the raised bar.
    ASSERT_TRUE(session.click(secondTile.x, secondTile.y));
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // no assertion: the taps are counted apart
    ASSERT_TRUE(session.click(firstTile.x, firstTile.y));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(session.click(W - 63 / 2.0, panelTop - 53 + 18 + 8.5));

    // The server holds the reply: the text, and both pictures whole in the order chosen.
    auto reply = [&]() -> std::optional<mirel::server::CommentRecord> {
        auto& board = server.community().board();
        std::scoped_lock lock(board.mutex());
        const auto& ids = board.posts.at(topic).comments;
        if (ids.size() <= repliesBefore)
            return std::nullopt;
        return board.comments.at(ids.back());
    };
    ASSERT_TRUE(replyEventually([&] { return reply().has_value(); }, 40))
        << "no reply on the server; screenshot " << session.screenshot << "\n" << session.app->output();
    auto comment = *reply();
    EXPECT_EQ(comment.content, "hello mirel");
    ASSERT_EQ(comment.pics.size(), 2u);
    const std::uint32_t expected[] = {red, blue};
    for (std::size_t i = 0; i < 2; ++i) {
        auto stored = server.community().picture(comment.pics[i]);
        ASSERT_TRUE(stored) << comment.pics[i];
        auto picture = ImageDecoder::decode(stored->bytes);
        ASSERT_TRUE(picture && *picture) << comment.pics[i];
        const std::uint32_t pixel = kit::test::pixelAt((*picture)->bitmap(), 10, 10);
        EXPECT_NEAR(static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((expected[i] >> 16) & 0xFF), 16) << i;
        EXPECT_NEAR(static_cast<int>(pixel & 0xFF), static_cast<int>(expected[i] & 0xFF), 16) << i;
    }
    std::printf("screenshot: %s\n", session.screenshot.c_str());
}
