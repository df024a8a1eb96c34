#include "Main/Duel/SquareFixture.h"

#include "Kit/UI/Navigation/ViewController.h"
#include "Main/Duel/DuelSegment.h"
#include "Main/PostRows/EssenceTableView.h"
#include "Main/Theme/ThemeHeadCollectionView.h"
#include "Main/Theme/ThemeListTableView.h"

#include <cmath>

using namespace mirel;
using namespace mirel::test;

class SquareTapsTest : public SquareFixture {};

// Every row opens what its kind says with the post's ids: a duel the thread (with the
// "gone" hint, after "bbs_detail_pv" and the square's own click event), a request or a
// discussion the discussion page in the post's theme; the first sticky row the announcement,
// the others their threads.
TEST_F(SquareTapsTest, RowsOpenTheScreenOfTheirKind)
{
    auto duel = openSquare();
    ASSERT_TRUE(duel);
    auto& list = *duel->allContentTableView();
    std::shared_ptr<PostListModel> firstDuel, firstDiscussion;
    std::size_t duelSection = 0, discussionSection = 0;
    for (std::size_t s = 1; s < list.dataList()->size(); ++s) {
        auto post = list.postAt(s);
        if (post && post->type == 1 && !firstDuel) {
            firstDuel = post;
            duelSection = s;
        }
        if (post && (post->type == 2 || post->type == 3) && !firstDiscussion) {
            firstDiscussion = post;
            discussionSection = s;
        }
    }
    ASSERT_TRUE(firstDuel && firstDiscussion);
    sent.clear();
    list.didSelectRowAtIndexPath(list, {duelSection, 0});
    list.didSelectRowAtIndexPath(list, {discussionSection, 0});
    auto group = list.stickyGroup();
    ASSERT_TRUE(group && group->size() == 2);
    list.didSelectRowAtIndexPath(list, {0, 0});
    list.didSelectRowAtIndexPath(list, {0, 1});

    const std::vector<Opened> expected {
        {"thread", firstDuel->postListModelId, firstDuel->title, 0, true},
        {"discussion", firstDiscussion->postListModelId, firstDiscussion->themeStr, firstDiscussion->themeId, false},
        {"pinned", (*group)[0]->topPostModelId, "", 0, false},
        {"thread", (*group)[1]->topPostModelId, (*group)[1]->title, 0, true},
    };
    EXPECT_EQ(opened, expected);
    const std::string id = std::to_string(firstDuel->postListModelId);
    EXPECT_EQ(sent, (Events {{"bbs_detail_pv", id}, {"main_square_all_click", id}})) << "the discussion and sticky rows send nothing";

    ASSERT_TRUE(lastHint);
    lastHint();
    EXPECT_EQ(messagesOn(*duel->duelScrollView()), (std::vector<std::string> {"帖子内容不存在！"}));

    // On another feed the square counts the duel as a "hot" click; the theme link opens the theme.
    tapFeedButton(list, 1);
    ASSERT_TRUE(answered("theme/plaza/essence", 1, 0));
    for (std::size_t s = 1; s < list.dataList()->size(); ++s) {
        if (auto post = list.postAt(s); post && post->type == 1) {
            sent.clear();
            list.didSelectRowAtIndexPath(list, {s, 0});
            EXPECT_EQ(sentStartingWith("main_square_"), (Events {{"main_square_hot_click", std::to_string(post->postListModelId)}}));
            break;
        }
    }
}

// The segment's "主题区" moves the pager to the theme page, which loads the featured and
// followed themes once; the featured row holds all its cards; a followed theme and the last
// card open the theme page, an earlier card the official list of its position.
TEST_F(SquareTapsTest, ThemePageLoadsTheThemeListsAndOpensThemes)
{
    auto duel = openSquare();
    ASSERT_TRUE(duel);
    sent.clear();
    auto segment = duel->duelSegmentCtrl();
    kit::driver::tapAt(segment->convertPointTo({segment->width() - 5, segment->height() / 2}, nullptr));
    EXPECT_EQ(segment->lastSelectedIndex(), 1);
    EXPECT_DOUBLE_EQ(duel->duelScrollView()->contentOffset().x, screenWidth());
    ASSERT_TRUE(waitFor([&] { return asked("area/theme/index").size() == 1; }));
    auto themes = duel->themeListTableView();
    ASSERT_TRUE(themes);
    ASSERT_TRUE(waitFor([&] { return !themes->dataList()->empty(); }));
    settle();
    EXPECT_EQ(sentStartingWith("main_t"), (Events {{"main_theme_detail_pv", ""}, {"main_tab_theme", ""}}));

    auto featured = themes->featured();
    ASSERT_TRUE(featured);
    ASSERT_FALSE(featured->empty());
    themes->layoutIfNeeded();
    const double rowHeight = themes->rectForRowAtIndexPath({0, 0}).height();
    EXPECT_DOUBLE_EQ(rowHeight, featuredRowHeight(featured->size(), std::trunc(themes->cardHeight())));
    auto grid = themes->featuredGrid();
    ASSERT_TRUE(grid);
    EXPECT_LE(grid->bottom() + 25, rowHeight) << "every card row fits in the featured row";

    auto* nav = shell()->navigationControllerAt(0).get();
    grid->didSelectItemAtIndexPath(*grid, {0, featured->size() - 1});
    if (featured->size() > 1)
        grid->didSelectItemAtIndexPath(*grid, {0, 0});
    (void)nav;
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ(opened[0], (Opened {"theme", featured->back()->themeId, featured->back()->title, 0, false}));
    if (featured->size() > 1) {
        EXPECT_EQ(opened[1], (Opened {"official", 0, featured->front()->title, 0, false}));
    }

    if (themes->dataList()->size() > 1) {
        auto theme = dataListItem<FindThemeModel>(*themes->dataList(), 1);
        ASSERT_TRUE(theme);
        opened.clear();
        themes->didSelectRowAtIndexPath(*themes, {1, 0});
        EXPECT_EQ(opened, (std::vector<Opened> {{"theme", theme->themeid, theme->title, 0, false}}));
    }

    // A follow change elsewhere reloads the list; back on page 0 the segment sends its event.
    kit::NotificationCenter::defaultCenter().post(Notifications::UpdateThemeListTableView);
    ASSERT_TRUE(waitFor([&] { return asked("area/theme/index").size() == 2; }));
    kit::driver::tapAt(segment->convertPointTo({5, segment->height() / 2}, nullptr));
    EXPECT_EQ(duel->duelScrollView()->contentOffset().x, 0);
    EXPECT_EQ(sentStartingWith("main_tab_square").size(), 1u);
}

// Two follow changes in quick succession reload the theme lists twice; the first answer, come
// last, is stale and leaves the list the second one drew.
TEST_F(SquareTapsTest, AStaleThemeListReplyChangesNothing)
{
    auto duel = openSquare();
    ASSERT_TRUE(duel);
    duel->initThemeListTableView();
    auto themes = duel->themeListTableView();
    ASSERT_TRUE(themes);
    ASSERT_TRUE(waitFor([&] { return asked("area/theme/index").size() == 1; }));
    ASSERT_TRUE(waitFor([&] { return !themes->dataList()->empty(); }));
    settle();
    const std::size_t rows = themes->dataList()->size();

    misbehave("area/theme/index", std::string(R"({"rt":1,"themes":[],"official":[]})"), 1.0);
    kit::NotificationCenter::defaultCenter().post(Notifications::UpdateThemeListTableView);
    ASSERT_TRUE(waitFor([&] { return asked("area/theme/index").size() == 2; }));
    server.clearMisbehavioursForTesting();
    kit::NotificationCenter::defaultCenter().post(Notifications::UpdateThemeListTableView);
    ASSERT_TRUE(waitFor([&] { return asked("area/theme/index").size() == 3; }));
    ASSERT_TRUE(waitFor([&] { return kit::HttpClient::shared().activeCount() == 0; }));
    settle();
    EXPECT_EQ(themes->dataList()->size(), rows) << "the stale empty answer was drawn";
    EXPECT_FALSE(themes->isHidden());
    EXPECT_TRUE(duel->themeListBackView()->isHidden());
}

// The essence list a theme's page embeds: one post per section, the first right at the top;
// a duel on a theme's page sends both events and opens its thread without the "gone" hint, a
// discussion opens in the page's theme.
TEST_F(SquareTapsTest, EssenceListOpensPostsInItsTheme)
{
    launchAndSignIn();
    auto host = std::make_shared<kit::ViewController>();
    shell()->navigationControllerAt(0)->pushViewController(host, false);
    auto list = std::make_shared<EssenceTableView>(kit::Rect {0, 0, screenWidth(), 400}, kit::TableViewStyle::Grouped);
    host->view()->addSubview(list);
    list->setIsfromWhere(1);
    list->setThemeForDiscussions(8, "表情包");
    auto duelPost = std::make_shared<PostListModel>();
    duelPost->type = 1;
    duelPost->postListModelId = 41;
    duelPost->title = "斗起来";
    auto discussion = std::make_shared<PostListModel>();
    discussion->type = 3;
    discussion->postListModelId = 42;
    auto odd = std::make_shared<PostListModel>();
    odd->type = 5;
    *list->dataList() = {duelPost, discussion, odd};
    list->reloadData();
    list->layoutIfNeeded();
    EXPECT_EQ(list->numberOfSections(), 3u);
    EXPECT_DOUBLE_EQ(list->rectForRowAtIndexPath({0, 0}).minY(), 0.1);
    EXPECT_NEAR(list->rectForRowAtIndexPath({1, 0}).minY() - list->rectForRowAtIndexPath({0, 0}).maxY(), 9.1, 1e-9) << "footer 0.1, header 9";

    sent.clear();
    for (std::size_t s = 0; s < 3; ++s)
        list->didSelectRowAtIndexPath(*list, {s, 0});
    EXPECT_EQ(opened, (std::vector<Opened> {{"thread", 41, "斗起来", 0, false}, {"discussion", 42, "表情包", 8, false}}));
    EXPECT_EQ(sent, (Events {{"bbs_detail_pv", "41"}, {"theme_detail_hot_click", "斗起来"}}));
}
