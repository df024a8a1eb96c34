#include "Main/Discuss/DiscussFixture.h"

#include "Kit/UI/Text/TextView.h"
#include "Main/Composer/ReplyComposer.h"
#include "Main/Discuss/ZanButton.h"

using namespace mirel;
using namespace mirel::test;

namespace {

using DiscussComposerTest = DiscussFixture;

std::shared_ptr<ZanButton> likeButton(DiscussViewController& page, std::size_t section)
{
    auto footer = page.viewForFooterInSection(*page.disCussTableView(), section);
    for (auto& v : footer ? footer->subviews() : std::vector<std::shared_ptr<kit::View>> {})
        if (auto button = std::dynamic_pointer_cast<ZanButton>(v))
            return button;
    return nullptr;
}

// The own reply shows at once as the newest floor at the top; the next page, which holds the
// server's copy (the hot order lists an unliked reply among the last), replaces it: the reply
// shows once, as the server's floor with its id and number.
TEST_F(DiscussComposerTest, TheOwnFloorGivesWayToTheServersCopyOnTheNextPage)
{
    AppSettings::setBool(SettingsKeys::firstSendBBS, true); // the nickname was asked about before
    auto page = open(kDiscussion, DiscussKindDiscussion, 1);
    ASSERT_TRUE(page && page->composer());
    ASSERT_FALSE(page->pagingEnded()) << "a second page to come";
    ReplyComposer& composer = *page->composer();
    const std::size_t loaded = page->thread().floors.size();

    composer.commentTextView()->setText("下一页见");
    composer.textViewDidChange(*composer.commentTextView());
    composer.sendButtonAction();
    ASSERT_TRUE(waitFor([&] { return !composer.isSending(); }, 20));
    settle();
    auto showing = [&] {
        std::vector<std::int64_t> ids;
        for (const auto& floor : page->thread().floors)
            if (!floor.lines.empty() && floor.lines[0]->commentStr == "下一页见")
                ids.push_back(floor.top->commentId);
        return ids;
    };
    ASSERT_EQ(showing(), std::vector<std::int64_t> {0}) << "the own floor, which has no id yet";
    EXPECT_EQ(page->thread().floors.front().top, page->localFloors().front().top);
    // Its like has no floor to go to yet: the button takes no taps and nothing is sent.
    auto own = likeButton(*page, 1);
    ASSERT_TRUE(own);
    EXPECT_FALSE(own->isEnabled());
    server.clearRequests();
    page->zanClick(*own);
    settle();
    EXPECT_TRUE(own->isClickFinish);
    for (const auto& r : server.requests())
        EXPECT_EQ(r.path.find("/like"), std::string::npos) << r.path;

    pageToEnd(*page);
    const auto ids = showing();
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_NE(ids[0], 0) << "the server's floor";
    EXPECT_TRUE(page->localFloors().empty());
    EXPECT_EQ(page->thread().floors.back().lines[0]->commentStr, "下一页见");
    EXPECT_EQ(page->thread().floors.back().top->floor, static_cast<std::int64_t>(loaded) + 2) << "after the 21 floors the thread had";
    // The server's copy can be liked.
    auto serverCopy = likeButton(*page, page->thread().floors.size());
    ASSERT_TRUE(serverCopy);
    EXPECT_TRUE(serverCopy->isEnabled());
    page->zanClick(*serverCopy);
    ASSERT_TRUE(waitFor([&] { return serverCopy->isClickFinish; }));
    settle();
    EXPECT_TRUE(page->thread().floors.back().top->isLike);
}

} // namespace
