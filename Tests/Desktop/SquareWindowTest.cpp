#include "Desktop/DesktopSession.h"
#include "Main/Network/DuelIngModel.h"
#include "Main/PostRows/PostRowLayout.h"
#include "Main/Support/TextMeasuring.h"
#include "Server/Community.h"
#include "Server/FeedService.h"
#include "Server/SampleServer.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace kit;
using kit::test::DesktopSession;

// The app in a real window lands on the "Mirel" tab past the guide, and the square's first
// page shows with its pictures from the sample server: the centre of the first post picture on
// screen turns from the grey placeholder to the picture.
TEST(SquareWindowTest, MirelTabShowsPostsWithTheirPictures)
{
    if (auto missing = DesktopSession::missingTool())
        GTEST_SKIP() << *missing;

    test::TemporaryHome home;
    mirel::server::SampleServer server;
    ASSERT_GT(server.start(0), 0);

    // Where the first post with a picture stands, worked out from the page the server gives and
    // the rows' own height rule: under the 64-point bars, the pinned rows and the feed bar.
    mirel::ReplyResult first = mirel::server::FeedService::plaza(server.community().board(), 0, 0);
    auto page = mirel::DuelIngModel::readFeed(first, {mirel::DuelIngModel::PinnedSource::Sticky, mirel::DuelIngModel::Activities::FirstPage,
                                                        mirel::DuelIngModel::UserRecord::None, false});
    ASSERT_TRUE(page.success);
    const double W = 375, p = mirel::postPictureSide(W);
    double y = 64 + 0.1 + 43.0 * static_cast<double>(page.topPosts ? page.topPosts->size() : 0) + 45;
    std::optional<Point> picture;
    for (std::size_t i = 0; i < page.list.size() && !picture; ++i) {
        auto post = mirel::PostListModel::initWithDictionary(page.list[i]);
        y += i == 0 ? 0.1 : 9;
        const double title = mirel::calculationTextHeight(mirel::postTitleText(*post), kit::Font::boldSystem(17), W - 30);
        double strip = 17 + title + (mirel::postHasText(*post) ? 8 + 15 : 0) + mirel::postStripGap(*post);
        if (!mirel::postPicturePaths(*post).empty())
            picture = Point {15 + p / 2, y + strip + p / 2};
        y += mirel::postRowHeight(*post, W, W) + 1;
    }
    ASSERT_TRUE(picture && picture->y < 667 - 57) << "a post picture on the first screen";

    DesktopSession session(home.path(), server.apiBase(), "desktop-square.png");
    ASSERT_TRUE(session.ok()) << session.error();
    const Color placeholder = Color::rgb255(0xEB, 0xEB, 0xEB), grey = Color::rgb255(245, 245, 245), white = Color::white();
    std::optional<Color> seen;
    ASSERT_TRUE(session.waitForColour(picture->x, picture->y,
        [&](const Color& c) { return !DesktopSession::near(c, placeholder) && !DesktopSession::near(c, grey) && !DesktopSession::near(c, white); },
        40, &seen))
        << "no picture at " << picture->x << "," << picture->y << " (last " << DesktopSession::describe(seen) << "); screenshot "
        << session.screenshot << "\n" << session.app->output();
}
