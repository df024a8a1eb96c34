/*
 * Follows one post from the square to the server and back to the feed. The test leaves the all
 * feed, opens the new-post screen through the chooser, fills in a picture and a title, publishes,
 * and then compares the first row of the reloaded list with the newest entry on the server's
 * board.
 */
#include "Main/Duel/SquareFixture.h"

#include "Kit/Device/PhotoLibrary.h"
#include "Kit/Graphics/PngCodec.h"
#include "Main/Post/FatieViewController.h"
#include "Main/Post/NewPostChooser.h"
#include "Support/PictureSupport.h"

#include <filesystem>
#include <fstream>

using namespace mirel;

namespace {

class SquareNewPostTest : public test::SquareFixture {};

// Posted while the essence feed is shown: the square turns back to the all feed with "全部"
// selected and shows its new first page as soon as it arrives, the new post first.
TEST_F(SquareNewPostTest, ANewPostFromTheSquareShowsAtTheTopOfItsAllFeed)
{
    AppSettings::setBool(SettingsKeys::firstSendBBS, true);
    auto duel = openSquare();
    ASSERT_TRUE(duel);
    // Moves off index 0 first; otherwise the check for index 0 at the end would hold even if the
    // square never turned back.
    tapFeedButton(*duel->allContentTableView(), 1);
    ASSERT_TRUE(answered("theme/plaza/essence", 1, 0));
    ASSERT_EQ(duel->selectIndex(), 1);
    auto* nav = duel->navigationController();
    ASSERT_TRUE(nav);

    duel->fatieEditAction();
    auto chooser = NewPostChooser::current();
    ASSERT_TRUE(chooser);
    EXPECT_FALSE(chooser->window()->isHidden());
    chooser->window()->didSelectRowAtIndexPath(*chooser->window()->selectTableView(), {0, 1});
    advance(1);
    // The cast gives null if some other screen is on top, and the ASSERT then stops the test
    // before post is used.
    auto post = std::dynamic_pointer_cast<FatieViewController>(nav->topViewController());
    ASSERT_TRUE(post);
    EXPECT_EQ(post->bbsType, 1);
    EXPECT_EQ(post->themeId, 1);

    namespace fs = std::filesystem;
    const fs::path album = kit::PhotoLibrary::shared().rootPath() / "Square";
    fs::create_directories(album);
    std::ofstream(album / "IMG_0001.png", std::ios::binary)
        << *kit::PngCodec::encode(kit::test::makeBitmap(30, 30, [](int, int) { return 0xFF2288AAu; }));
    post->pickerDidFinish({std::make_shared<kit::PhotoAsset>(album / "IMG_0001.png", "Square", kit::PhotoAsset::Kind::Photo)});
    // The picked picture goes into the grid asynchronously, so the title and the publish check
    // wait until the rebuild is over.
    ASSERT_TRUE(waitFor([&] { return !post->isRebuildingGrid(); }));
    advance(1);
    post->titleTextField()->setText("广场上的新帖");
    kit::NotificationCenter::defaultCenter().post(kit::TextField::textDidChangeNotification, post->titleTextField().get());
    ASSERT_TRUE(post->isPublishEnabled());

    // Counted before publishing, so that only a further request satisfies the later wait: with 2
    // so far, it asks for 3.
    const std::size_t feeds = asked("theme/plaza").size();
    post->publishAction();
    ASSERT_TRUE(waitFor([&] { return !post->isPosting(); }, 20));
    advance(1);
    EXPECT_EQ(nav->topViewController(), duel);
    // The square reloads its all feed, and the new post leads it at once.
    ASSERT_TRUE(answered("theme/plaza", feeds + 1, 0));
    auto list = duel->allContentTableView();
    ASSERT_TRUE(list);
    EXPECT_EQ(duel->selectIndex(), 0);
    EXPECT_EQ(list->selectIndex(), 0);
    EXPECT_TRUE(list->isfromAllCon());
    auto ids = postIds(*list);
    ASSERT_FALSE(ids.empty());
    auto& board = server.community().board();
    std::int64_t newest = 0;
    {
        // The lock covers only the reads of the board; newest is declared outside the block so
        // that the comparison can run after it is released.
        std::scoped_lock lock(board.mutex());
        newest = board.posts.rbegin()->first;
        EXPECT_EQ(board.posts.rbegin()->second.title, "广场上的新帖");
    }
    EXPECT_EQ(ids.front(), newest);
}

} // namespace
