/*
 * Drives the list of themes the user does not follow yet: its contents and order, the follow
 * button on a row, the header button for opening a theme, and what an empty or refused reply
 * leaves on screen. Replies arrive asynchronously, so the tests wait for loaded() and settle
 * before they look at the views. A canned reply given to misbehave() has to be in place before the
 * request it is meant for goes out.
 */
#include "ThemeListsFixture.h"

#include "Kit/Core/NotificationCenter.h"
#include "Main/Duel/DuelViewController.h"
#include "Main/Theme/CheckThemeViewController.h"
#include "Main/Theme/CreateThemeViewController.h"
#include "Main/Theme/FindThemeViewController.h"

namespace mirel::test {

class FindThemesTest : public ThemeListsFixture {
protected:
    std::shared_ptr<FindThemeViewController> openFindThemes()
    {
        auto screen = push(std::make_shared<FindThemeViewController>());
        EXPECT_TRUE(waitFor([&] { return screen->loaded(); }));
        settle();
        return screen;
    }

    // Each theme is a section with a single row 0, so the section number is also the index in
    // dataList(). The cell is fetched directly from the table's own data source method, so it gets
    // its frame and layout here by hand. A null result means there is no cell of the expected
    // type, which callers assert on before using it.
    std::shared_ptr<FindThemeTableViewCell> cellAt(FindThemeTableView& table, std::size_t section)
    {
        table.layoutIfNeeded();
        auto cell = std::dynamic_pointer_cast<FindThemeTableViewCell>(table.cellForRowAtIndexPath(table, kit::IndexPath::forRow(0, section)));
        if (cell) {
            cell->setFrame({0, 0, table.frame().width(), FindThemeTableView::rowHeight});
            cell->layoutIfNeeded();
        }
        return cell;
    }
};

TEST_F(FindThemesTest, TheSquaresFindMoreOpensTheThemesNotFollowedYet)
{
    // The square is the root of the stack, and the screen under test is reached through its own
    // push rather than through openFindThemes().
    auto square = std::dynamic_pointer_cast<DuelViewController>(stack()->viewControllers().front());
    ASSERT_TRUE(square);
    square->pushUpViewController();
    transition();
    auto screen = std::dynamic_pointer_cast<FindThemeViewController>(top());
    ASSERT_TRUE(screen);
    ASSERT_TRUE(waitFor([&] { return screen->loaded(); }));
    EXPECT_EQ(screen->title(), "关注列表");

    // A new user follows only the official themes: every other theme is offered, in reply order.
    auto& table = *screen->findThemeTableView();
    EXPECT_EQ(table.frame().height(), screenHeight() - 64);
    std::vector<std::int64_t> ids;
    for (std::size_t i = 0; i < table.dataList()->size(); ++i)
        ids.push_back(dataListItem<FindThemeModel>(*table.dataList(), i)->themeid);
    // The ids left out, 1, 6, 8, 9 and 12, are the themes a new user already follows.
    EXPECT_EQ(ids, (std::vector<std::int64_t> {2, 3, 4, 5, 7, 10, 11, 13, 14, 15, ids::kCrowdTheme}));
    EXPECT_FALSE(screen->emptyImageView());
    // Section 1 is the second entry of the list above; the tap below goes to the same section and
    // must report the same title.
    auto cell = cellAt(table, 1);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->themeTitleLabel()->text(), "猫猫表情屋");
    EXPECT_EQ(cell->followButton()->currentTitle(), "关注");

    // A tap on a row opens the theme's page.
    table.didSelectRowAtIndexPath(table, kit::IndexPath::forRow(0, 1));
    ASSERT_EQ(openedThemes.size(), 1u);
    EXPECT_EQ(openedThemes[0].id, ids::kBigTheme);
    EXPECT_EQ(openedThemes[0].title, "猫猫表情屋");
}

TEST_F(FindThemesTest, FollowAndUnfollowKeepTheRowTellTheSquareAndIgnoreTapsWhileOut)
{
    auto screen = openFindThemes();
    auto& table = *screen->findThemeTableView();
    auto cell = cellAt(table, 0);
    ASSERT_TRUE(cell);
    // For a new user section 0 holds theme 2, so the paths become theme/follow/2/add and
    // theme/follow/2/del.
    const std::int64_t themeId = cell->findModel()->themeid;
    const std::string addPath = "theme/follow/" + std::to_string(themeId) + "/add";
    const std::string delPath = "theme/follow/" + std::to_string(themeId) + "/del";
    int told = 0;
    // Counts the notifications posted: 1 after the follow, 2 after the unfollow, and still 2 after
    // the refused follow, since only a change that succeeded is announced.
    auto subscription = kit::NotificationCenter::defaultCenter().subscribe(Notifications::UpdateThemeListTableView, [&](const kit::Notification&) { ++told; });

    // Two quick taps: one request, one success.
    cell->followButton()->sendActions(kit::TouchUpInside);
    cell->followButton()->sendActions(kit::TouchUpInside);
    ASSERT_TRUE(waitFor([&] { return cell->findModel()->idFollowed; }));
    // Gives a second request, had one been sent, time to be recorded before the count is checked.
    settle();
    EXPECT_EQ(asked(addPath).size(), 1u);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(cell->followButton()->currentTitle(), "已关注");
    EXPECT_TRUE(shows(*cell, "关注成功"));
    EXPECT_FALSE(shows(*cell, "关注失败"));
    // The followed theme stays in the list, so all 11 rows remain and the same button can undo the
    // follow.
    EXPECT_EQ(table.dataList()->size(), 11u);

    // The second tap reverses it.
    cell->followButton()->sendActions(kit::TouchUpInside);
    ASSERT_TRUE(waitFor([&] { return !cell->findModel()->idFollowed; }));
    settle();
    EXPECT_EQ(asked(delPath).size(), 1u);
    EXPECT_EQ(told, 2);
    EXPECT_EQ(cell->followButton()->currentTitle(), "关注");
    EXPECT_TRUE(shows(*cell, "取消关注成功"));

    // A refused follow keeps the record and the button.
    misbehave(addPath, R"({"rt": 0, "message": "不可重复关注"})");
    cell->followButton()->sendActions(kit::TouchUpInside);
    // A refusal changes no record to wait on, so the wait is for the request itself: the second to
    // this path, after the successful follow.
    ASSERT_TRUE(waitFor([&] { return asked(addPath).size() == 2; }));
    settle();
    EXPECT_TRUE(shows(*cell, "关注失败"));
    EXPECT_FALSE(cell->findModel()->idFollowed);
    EXPECT_EQ(cell->followButton()->currentTitle(), "关注");
    EXPECT_EQ(told, 2);
}

TEST_F(FindThemesTest, TheApplicationEntryOpensTheStatusWhileAnApplicationWaits)
{
    auto screen = openFindThemes();
    auto& table = *screen->findThemeTableView();
    table.layoutIfNeeded();
    auto header = table.viewForHeaderInSection(table, 0);
    auto button = std::dynamic_pointer_cast<kit::Button>(header->viewWithTag(FindThemeTableView::establishButtonTag));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->currentTitle(), "我要开通主题");

    button->sendActions(kit::TouchUpInside);
    transition();
    EXPECT_TRUE(std::dynamic_pointer_cast<CreateThemeViewController>(top()));
    // The pop has to finish before the header button is tapped again, or top() could still be the
    // create screen.
    stack()->popViewControllerAnimated(true);
    transition();

    // The header was built before this flag changes and the same button is tapped again, so the
    // choice of screen has to follow the setting at the time of the tap.
    AppSettings::setBool(SettingsKeys::isCheckIn, true);
    button->sendActions(kit::TouchUpInside);
    transition();
    EXPECT_TRUE(std::dynamic_pointer_cast<CheckThemeViewController>(top()));
    EXPECT_FALSE(sentStartingWith("find_more_my_own").empty());
}

TEST_F(FindThemesTest, AnEmptyListShowsItsPictureAndAFailedOneSaysWhy)
{
    // A reply with rt 1 and no themes is a success: the picture appears, the table has no sections
    // and no message is shown.
    misbehave("theme/follow/list/un", R"({"rt": 1, "themes": []})");
    auto empty = openFindThemes();
    ASSERT_TRUE(empty->emptyImageView());
    EXPECT_EQ(empty->emptyImageView()->top(), 170);
    EXPECT_EQ(empty->findThemeTableView()->numberOfSectionsInTableView(*empty->findThemeTableView()), 0u);
    EXPECT_TRUE(hudTexts(*empty->view()).empty());

    struct Case {
        const char* body;
        const char* shown;
    };
    // A refusal shows the server's message, or the general one if it sent none. An rt of 7 counts
    // as a failure too, and the theme that came with it must not reach the list.
    for (const Case& c : {Case {R"({"rt": 0, "message": "请先登录"})", "请先登录"}, Case {R"({"rt": 0})", "抱歉，服务器出错啦！"},
             Case {R"({"rt": 7, "themes": [{"id": 1}]})", "抱歉，服务器出错啦！"}}) {
        misbehave("theme/follow/list/un", c.body);
        auto failed = openFindThemes();
        EXPECT_TRUE(shows(*failed->view(), c.shown)) << c.body;
        // The picture is kept for a list that is really empty; a failed load shows only its
        // message.
        EXPECT_FALSE(failed->emptyImageView()) << c.body;
        EXPECT_TRUE(failed->findThemeTableView()->dataList()->empty()) << c.body;
    }
}

} // namespace mirel::test
