/*
 * Opens a pinned announcement page inside the running app and checks its rows, its title expander
 * and its behaviour when a later read fails. Each test signs in first, then open() pushes the page
 * and waits for its first read, so the tests start from a filled table. The fixture records the
 * requests and can replace a reply, which lets a test count reads and make the second one fail.
 */
#include "Main/Duel/SquareFixture.h"

#include "Main/Duel/TopPostDetailViewController.h"
#include "Main/Support/Common.h"

using namespace mirel;
using namespace mirel::test;

class PinnedPageTest : public SquareFixture {
protected:
    std::shared_ptr<TopPostDetailViewController> open(std::int64_t id, const std::string& title)
    {
        auto page = std::make_shared<TopPostDetailViewController>(id, title);
        shell()->navigationControllerAt(0)->pushViewController(page, false);
        // Both conditions are needed: the request alone does not say that its reply has reached
        // the table. The result of the wait is dropped, so after a timeout the page is still
        // returned and the caller's own checks fail.
        waitFor([&] { return asked("bbs/announce").size() >= 1 && page->topTableView()->isPullDownComplete(); });
        settle();
        return page;
    }
};

// The announcement reads as a chat: its text row, then one row per picture, every picture row
// 175 high with its picture inside a 120.5-point box; a long title gets the expander, which
// drops the full title down and raises it again.
TEST_F(PinnedPageTest, ShowsTheAnnouncementWithPictureRowsOfOneSize)
{
    launchAndSignIn();
    auto page = open(52, "六一活动：晒出你的童年表情，赢取周边，还有更多更多更多的惊喜等着你");
    ASSERT_TRUE(page);
    EXPECT_EQ(asked("bbs/announce").front().param("aid"), "52");
    auto& list = *page->topTableView();
    // One text item and two pictures, matching rows 0, 1 and 2 below.
    ASSERT_EQ(list.dataList()->size(), 3u);
    auto text = dataListItem<TopPostDetailCommentModel>(*list.dataList(), 0);
    ASSERT_TRUE(text);
    EXPECT_DOUBLE_EQ(list.rectForRowAtIndexPath({0, 0}).height(), pinnedRowHeight(*text, screenWidth()));
    EXPECT_GT(pinnedRowHeight(*text, screenWidth()), 95);
    EXPECT_DOUBLE_EQ(list.rectForRowAtIndexPath({0, 1}).height(), 175);
    EXPECT_DOUBLE_EQ(list.rectForRowAtIndexPath({0, 2}).height(), 175);
    // The picture arrives later than the row, so every poll lays the list out and looks the cell
    // up again. The address is checked too, since having some image does not prove it is the
    // announcement's. The qualified call uses the base table's lookup even if the list has a
    // method of that name.
    ASSERT_TRUE(waitFor([&] {
        list.layoutIfNeeded();
        auto cell = std::dynamic_pointer_cast<TopPostDetailTableViewCell>(list.kit::TableView::cellForRowAtIndexPath(kit::IndexPath {0, 1}));
        return cell && cell->postGifView()->image() && cell->postGifView()->imageUrl().find("art/") != std::string::npos
            && !cell->postGifView()->isHidden();
    }));
    settle();
    list.layoutIfNeeded();
    auto cell = std::dynamic_pointer_cast<TopPostDetailTableViewCell>(list.kit::TableView::cellForRowAtIndexPath(kit::IndexPath {0, 1}));
    ASSERT_TRUE(cell);
    EXPECT_LE(cell->postGifView()->height(), TopPostDetailTableViewCell::pictureBox);
    EXPECT_LE(cell->postGifView()->width(), TopPostDetailTableViewCell::pictureBox);
    EXPECT_TRUE(cell->commentBackView()->isHidden());

    ASSERT_TRUE(page->titleShowButton());
    page->titleShowButtonClick();
    advance(0.5);
    // Top at 0 means the full title is lowered into view; after the second click its bottom is at
    // 0, just above the page.
    EXPECT_DOUBLE_EQ(page->detailTitleLabelBackView()->top(), 0);
    page->titleShowButtonClick();
    advance(0.5);
    EXPECT_DOUBLE_EQ(page->detailTitleLabelBackView()->bottom(), 0);
}

// A failed read leaves the rows in place and tells why for a second.
TEST_F(PinnedPageTest, AFailedReadKeepsTheRows)
{
    launchAndSignIn();
    auto page = open(51, "社区公约");
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->titleShowButton()) << "a title that fits has no expander";
    auto& list = *page->topTableView();
    ASSERT_EQ(list.dataList()->size(), 1u);
    // Set only after open(), so the first read succeeds and there is a row to keep.
    misbehave("bbs/announce", std::string(R"({"rt":0,"message":"公告已下线"})"));
    list.refreshHeaderDidTriggerRefresh(*list.refreshHeaderView());
    // Completion alone already holds from the first read, so the wait also requires the second
    // request.
    ASSERT_TRUE(waitFor([&] { return asked("bbs/announce").size() == 2 && list.isPullDownComplete(); }));
    EXPECT_EQ(list.dataList()->size(), 1u);
    EXPECT_EQ(messagesOn(*page->view()), (std::vector<std::string> {"公告已下线"}));
}
