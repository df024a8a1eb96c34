#include "Main/Theme/ThemeFixture.h"

#include "Kit/Core/NotificationCenter.h"
#include "Kit/Core/ParsedUrl.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Navigation/NavigationBar.h"
#include "Kit/UI/Views/Screen.h"
#include "Main/Duel/DuelViewController.h"
#include "Main/Network/FollowThemeHttpManager.h"
#include "Main/Theme/MemberThemeTableView.h"
#include "Main/Theme/ThemeTopCell.h"

using namespace mirel;
using namespace mirel::test;
using server::sample::kBigTheme;

class ThemePageTest : public ThemeFixture {};

namespace {

std::vector<std::int64_t> postIdsOf(const DataList& list)
{
    std::vector<std::int64_t> ids;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (auto post = dataListItem<PostListModel>(list, i))
            ids.push_back(post->postListModelId);
    }
    return ids;
}

} // namespace

// The posts page loads with the screen: the theme's head row, then its posts; pulls up page by
// the last post's id until a page answers cursor 0, after which a pull-up asks for nothing
// (it would otherwise start over at the first page).
TEST_F(ThemePageTest, PostsPageLoadsWithTheHeadAndPagesToTheEnd)
{
    auto page = open();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->title(), kBigThemeTitle);
    auto& list = *page->themeAllContentTableView();
    auto head = list.headAt(0);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->themeId, kBigTheme);
    EXPECT_EQ(head->title, kBigThemeTitle);
    auto first = postIdsOf(*list.dataList());
    ASSERT_EQ(first.size(), 20u);
    EXPECT_EQ(page->lastId(), first.back());
    EXPECT_EQ(footerText(list.moreButton()), "正在加载") << "a full page of 20 rows: more may come";

    list.loadMoreAction();
    ASSERT_TRUE(waitFor([&] { return !page->isPostsLoading(); }));
    settle();
    auto all = postIdsOf(*list.dataList());
    EXPECT_EQ(all.size(), 36u);
    EXPECT_EQ(std::set<std::int64_t>(all.begin(), all.end()).size(), all.size()) << "no post twice";
    EXPECT_TRUE(page->postsEnded());
    const std::string path = "theme/" + std::to_string(kBigTheme) + "/topic/home";
    EXPECT_EQ(cursorsAsked(path), (std::vector<std::string> {"-", std::to_string(first.back())}));

    list.loadMoreAction();
    settle();
    EXPECT_EQ(asked(path).size(), 2u) << "the last page came: nothing more is asked";
    EXPECT_EQ(postIdsOf(*list.dataList()).size(), 36u);
    EXPECT_EQ(footerText(list.moreButton()), "没有更多内容了");
}

// The essence page is built on its first show (logging the tab and the page), pages to its
// end, and is not reloaded by a tap on its segment; a swipe onto it reloads its first page.
TEST_F(ThemePageTest, EssencePageLoadsOnFirstShowAndPagesToTheEnd)
{
    auto page = open();
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->essenceTableView()) << "built only when first shown";
    sent.clear();
    tapSegment(*page, 1);
    ASSERT_TRUE(page->essenceTableView());
    EXPECT_DOUBLE_EQ(page->themeScrollView()->contentOffset().x, screenWidth());
    ASSERT_TRUE(waitFor([&] { return !page->isEssenceLoading(); }));
    settle();
    auto& list = *page->essenceTableView();
    EXPECT_EQ(postIdsOf(*list.dataList()).size(), 20u);
    EXPECT_EQ(sentStartingWith("theme_detail_"),
        (Events {{"theme_detail_tab_hot", kBigThemeTitle}, {"theme_detail_hot_pv", kBigThemeTitle}}));

    list.loadMoreAction();
    ASSERT_TRUE(waitFor([&] { return !page->isEssenceLoading(); }));
    settle();
    auto all = postIdsOf(*list.dataList());
    EXPECT_EQ(all.size(), 21u);
    EXPECT_TRUE(page->essenceEnded());
    for (std::size_t i = 0; i < all.size(); ++i)
        EXPECT_TRUE(dataListItem<PostListModel>(*list.dataList(), i)->fine);

    const std::string path = "theme/" + std::to_string(kBigTheme) + "/topic/essence";
    tapSegment(*page, 1);
    list.loadMoreAction();
    settle();
    EXPECT_EQ(asked(path).size(), 2u) << "a segment tap loads nothing; the ended list asks for nothing more";
    swipeTo(*page, 1);
    settle();
    EXPECT_EQ(cursorsAsked(path).back(), "-") << "a swipe onto the page starts it over";
    EXPECT_EQ(postIdsOf(*list.dataList()).size(), 20u);
}

// The member summary: founder, the founder with the administrators, the members; the members
// group's band opens the member list with the members' count.
TEST_F(ThemePageTest, MemberSummaryOpensTheMemberList)
{
    auto page = open();
    ASSERT_TRUE(page);
    page->tableViewCellClickEvent();
    EXPECT_EQ(opened, (std::vector<Opened> {{"members", 0, "", kBigTheme}})) << "before the summary loads the count is unset";
    opened.clear();

    tapSegment(*page, 3);
    auto table = page->memberThemeTableView();
    ASSERT_TRUE(table);
    ASSERT_TRUE(waitFor([&] { return table->dataList()->size() == 3; }));
    settle();
    auto founder = dataListItem<MemberInfoModel>(*table->dataList(), 0);
    auto admins = dataListItem<MemberThemeModel>(*table->dataList(), 1);
    auto members = dataListItem<MemberThemeModel>(*table->dataList(), 2);
    ASSERT_TRUE(founder && admins && members);
    EXPECT_EQ(founder->userId, server::sample::kBigThemeFounder);
    ASSERT_FALSE(admins->memberArr.empty());
    EXPECT_EQ(admins->memberArr.front(), founder) << "the founder heads the administrators";
    EXPECT_EQ(members->memberCount, server::sample::kBigThemeMemberCount);

    table->layoutIfNeeded();
    auto adminCell = std::dynamic_pointer_cast<MemberThemeCell>(static_cast<kit::TableView&>(*table).cellForRowAtIndexPath({1, 0}));
    auto memberCell = std::dynamic_pointer_cast<MemberThemeCell>(static_cast<kit::TableView&>(*table).cellForRowAtIndexPath({2, 0}));
    ASSERT_TRUE(adminCell && memberCell);
    adminCell->layoutIfNeeded();
    memberCell->layoutIfNeeded();
    EXPECT_EQ(adminCell->headerLabel()->text(), kit::format("管理员（%lld）", static_cast<long long>(admins->memberCount + 1)));
    EXPECT_TRUE(adminCell->clickBgView()->isHidden());
    EXPECT_EQ(memberCell->headerLabel()->text(), kit::format("成员（%lld）", static_cast<long long>(members->memberCount)));
    EXPECT_FALSE(memberCell->clickBgView()->isHidden());
    memberCell->tapMemberAction();
    EXPECT_EQ(opened, (std::vector<Opened> {{"members", server::sample::kBigThemeMemberCount, "", kBigTheme}}));
}

// Rows of a grid of members: four to a row, stacked on the real heights of the rows above.
TEST_F(ThemePageTest, MemberGroupHeights)
{
    MemberThemeModel group;
    EXPECT_EQ(MemberThemeCell::groupHeight(group), 140) << "no records: the header alone";
    for (int i = 0; i < 4; ++i) {
        auto m = std::make_shared<MemberInfoModel>();
        m->name = "猫";
        group.memberArr.push_back(m);
    }
    const double oneLine = std::max(76.0, MemberThemeCell::nameHeight(*group.memberArr[0]) + 63);
    EXPECT_DOUBLE_EQ(MemberThemeCell::groupHeight(group), oneLine + 39 + 15 + 10);
    auto tall = std::make_shared<MemberInfoModel>();
    tall->name = "一个名字很长很长很长很长很长很长很长很长很长很长的成员";
    group.memberArr.push_back(tall);
    const double tallRow = MemberThemeCell::nameHeight(*tall) + 63;
    ASSERT_GT(tallRow, 76) << "the long name wraps";
    ASSERT_GT(tallRow, oneLine);
    EXPECT_DOUBLE_EQ(MemberThemeCell::groupHeight(group), oneLine + tallRow + 39 + 15 + 20);
    EXPECT_EQ(MemberThemeCell::gridRowHeights(group), (std::vector<double> {oneLine, tallRow}));
}

// A follow whose answer comes after the user has left the page still counts: the theme's model
// takes it and the square's theme lists reload.
TEST_F(ThemePageTest, AFollowAnsweredAfterThePageIsGoneStillReachesTheSquare)
{
    auto page = open();
    ASSERT_TRUE(page);
    int notified = 0;
    auto subscription = kit::NotificationCenter::defaultCenter().subscribe(Notifications::UpdateThemeListTableView,
        [&](const kit::Notification&) { ++notified; });
    auto& list = *page->themeAllContentTableView();
    list.layoutIfNeeded();
    auto cell = std::dynamic_pointer_cast<ThemeTopCell>(static_cast<kit::TableView&>(list).cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(cell);
    auto head = cell->themeTopModel();
    ASSERT_TRUE(head && !head->isFollow);
    const std::string followPath = "theme/follow/" + std::to_string(kBigTheme) + "/add";
    misbehave(followPath, std::nullopt, 1.0);
    const std::size_t indexLoads = asked("area/theme/index").size();

    cell->followAction();
    ASSERT_TRUE(waitFor([&] { return asked(followPath).size() == 1; }));
    std::weak_ptr<ThemeTopCell> weakCell = cell;
    cell.reset();
    stack()->popViewControllerAnimated(false);
    page.reset();
    settle();
    ASSERT_TRUE(weakCell.expired()) << "the page and its head row are gone before the answer";

    ASSERT_TRUE(waitFor([&] { return notified == 1; }));
    EXPECT_TRUE(head->isFollow);
    ASSERT_TRUE(waitFor([&] { return asked("area/theme/index").size() == indexLoads + 1; })) << "the square reloads its themes";
}

// However many grid rows a group has, the row holds them all with the same margin under the
// last one: the height follows the rows as laid out.
TEST_F(ThemePageTest, MemberGroupsOfManyRowsFitTheirRow)
{
    const double W = screenWidth();
    std::optional<double> margin;
    for (int n : {4, 8, 12, 13, 17, 30}) {
        SCOPED_TRACE(n);
        auto group = std::make_shared<MemberThemeModel>();
        for (int i = 0; i < n; ++i) {
            auto m = std::make_shared<MemberInfoModel>();
            m->name = "猫";
            group->memberArr.push_back(m);
        }
        const double height = MemberThemeCell::groupHeight(*group);
        auto cell = std::make_shared<MemberThemeCell>();
        cell->setFrame({0, 0, W, height});
        cell->setMemberThemeModel(group);
        cell->layoutIfNeeded();
        const double gridBottom = cell->middleContentView()->frame().maxY();
        EXPECT_LE(gridBottom, height - 0.5) << "the grid runs past the row";
        if (!margin)
            margin = height - gridBottom;
        EXPECT_NEAR(height - gridBottom, *margin, 1e-9);
    }
}

// The theme head's title, the founder and the grid's names drop the bidirectional controls,
// as every other list does, so a name cannot turn the text around it backwards.
TEST_F(ThemePageTest, HeadFounderAndGridNamesDropDirectionControls)
{
    const double W = screenWidth();
    auto head = std::make_shared<ThemeTopModel>();
    head->title = "\u202E题主\u202C";
    auto top = std::make_shared<ThemeTopCell>();
    top->setFrame({0, 0, W, ThemeAllContentTableView::headRowHeight(*head, W)});
    top->setThemeTopModel(head);
    top->layoutIfNeeded();
    EXPECT_EQ(top->titleLabel()->text(), "题主");

    auto founder = std::make_shared<MemberInfoModel>();
    founder->name = "\u2067创始人\u2069\u200F";
    auto founderCell = std::make_shared<MemberTopCell>();
    founderCell->setFrame({0, 0, W, 112.5});
    founderCell->setMemberInfoModel(founder);
    founderCell->layoutIfNeeded();
    EXPECT_EQ(founderCell->nickNameLabel()->text(), "创始人");

    auto group = std::make_shared<MemberThemeModel>();
    group->memberArr.push_back(founder);
    auto grid = std::make_shared<MemberThemeCell>();
    grid->setFrame({0, 0, W, MemberThemeCell::groupHeight(*group)});
    grid->setMemberThemeModel(group);
    grid->layoutIfNeeded();
    ASSERT_EQ(grid->middleContentView()->subviews().size(), 1u);
    auto name = std::dynamic_pointer_cast<kit::Label>(grid->middleContentView()->subviews().front()->subviews().back());
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text(), "创始人");
}

// Failed and empty first loads end the list's loading at once with the no-more footer; a
// refusal shows its message, a reply of another "rt" or none the fixed text, a dropped
// connection the wrapper's "错误：" text; an empty page shows the head alone and says nothing.
TEST_F(ThemePageTest, FailedAndEmptyLoadsEndWithTheFooter)
{
    const std::string path = "theme/" + std::to_string(kBigTheme) + "/topic/home";
    struct Case {
        std::optional<std::string> body;
        std::string shown; // "" none; a trailing '*' a prefix
    };
    const std::vector<Case> cases {
        {R"({"rt":0,"message":"主题维护中"})", "主题维护中"},
        {R"({"rt":7})", "抱歉，服务器出错啦！"},
        {std::nullopt, "错误：*"},
        {R"({"rt":1,"info":{"id":3,"t":"猫猫表情屋"},"list":[],"last_id":0})", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.value_or("dropped"));
        misbehave(path, c.body);
        auto page = open();
        ASSERT_TRUE(page);
        auto& list = *page->themeAllContentTableView();
        EXPECT_EQ(footerText(list.moreButton()), "没有更多内容了");
        EXPECT_TRUE(list.isPullDownComplete() && list.isPullUpComplete());
        auto shown = messagesOn(*page->view());
        if (c.shown.empty()) {
            EXPECT_TRUE(shown.empty());
            EXPECT_EQ(list.dataList()->size(), 1u) << "the head row alone";
        } else {
            ASSERT_EQ(shown.size(), 1u);
            if (c.shown.back() == '*')
                EXPECT_TRUE(shown[0].starts_with(c.shown.substr(0, c.shown.size() - 1))) << shown[0];
            else
                EXPECT_EQ(shown[0], c.shown);
            EXPECT_TRUE(list.dataList()->empty());
        }
        EXPECT_EQ(page->lastId(), 0);
        stack()->popViewControllerAnimated(false);
        advance(2);
        settle();
    }
}

// Posts open in the page's theme (their own records do not carry it): a discussion from the
// posts page and from the essence page gets the theme's id and title; a duel opens its thread
// with "bbs_detail_pv" and "theme_detail_all_click".
TEST_F(ThemePageTest, PostsOpenInTheTheme)
{
    auto page = open();
    ASSERT_TRUE(page);
    auto& list = *page->themeAllContentTableView();
    std::optional<std::size_t> duel, discussion;
    for (std::size_t s = 0; s < list.dataList()->size(); ++s) {
        auto post = list.postAt(s);
        if (post && post->type == 1 && !duel)
            duel = s;
        if (post && (post->type == 2 || post->type == 3) && !discussion)
            discussion = s;
    }
    ASSERT_TRUE(duel && discussion);
    sent.clear();
    list.didSelectRowAtIndexPath(list, {*discussion, 0});
    list.didSelectRowAtIndexPath(list, {*duel, 0});
    list.didSelectRowAtIndexPath(list, {0, 0}); // the head row opens nothing
    auto duelPost = list.postAt(*duel);
    EXPECT_EQ(opened, (std::vector<Opened> {{"discussion", list.postAt(*discussion)->postListModelId, kBigThemeTitle, kBigTheme},
                          {"thread", duelPost->postListModelId, duelPost->title, 0}}));
    EXPECT_EQ(sent, (Events {{"bbs_detail_pv", std::to_string(duelPost->postListModelId)}, {"theme_detail_all_click", duelPost->title}}));

    opened.clear();
    tapSegment(*page, 1);
    ASSERT_TRUE(waitFor([&] { return !page->isEssenceLoading(); }));
    settle();
    auto& essence = *page->essenceTableView();
    for (std::size_t s = 0; s < essence.dataList()->size(); ++s) {
        auto post = dataListItem<PostListModel>(*essence.dataList(), s);
        if (post && (post->type == 2 || post->type == 3)) {
            essence.didSelectRowAtIndexPath(essence, {s, 0});
            EXPECT_EQ(opened, (std::vector<Opened> {{"discussion", post->postListModelId, kBigThemeTitle, kBigTheme}}));
            break;
        }
    }
    EXPECT_EQ(opened.size(), 1u);
}

// Follow and unfollow from the head row: one request per tap while it runs, the model and the
// button change once the server agrees, and the square's followed list reloads each time.
TEST_F(ThemePageTest, FollowAndUnfollowUpdateTheSquaresList)
{
    auto page = open();
    ASSERT_TRUE(page);
    int notified = 0;
    auto subscription = kit::NotificationCenter::defaultCenter().subscribe(Notifications::UpdateThemeListTableView,
        [&](const kit::Notification&) { ++notified; });
    auto& list = *page->themeAllContentTableView();
    list.layoutIfNeeded();
    auto cell = std::dynamic_pointer_cast<ThemeTopCell>(static_cast<kit::TableView&>(list).cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(cell);
    auto head = cell->themeTopModel();
    ASSERT_TRUE(head);
    ASSERT_FALSE(head->isFollow) << "a new user follows the big theme only after the tap";
    const std::size_t indexLoads = asked("area/theme/index").size();

    cell->followAction();
    cell->followAction(); // while the first runs
    ASSERT_TRUE(waitFor([&] { return notified == 1; }));
    settle();
    EXPECT_EQ(asked("theme/follow/" + std::to_string(kBigTheme) + "/add").size(), 1u);
    EXPECT_TRUE(head->isFollow);
    EXPECT_TRUE(cell->followButton()->isSelected());
    EXPECT_EQ(cell->followButton()->currentTitle(), "已关注");
    EXPECT_EQ(messagesOn(*cell), (std::vector<std::string> {"关注成功"}));
    ASSERT_TRUE(waitFor([&] { return asked("area/theme/index").size() == indexLoads + 1; })) << "the square reloads its themes";

    bool followed = false;
    FollowThemeHttpManager::getFollowThemeDataListWithBlock([&](bool, const auto& themes, const auto&, const kit::Json&) {
        for (const auto& t : themes.value_or(ModelList<FindThemeModel> {}))
            followed = followed || t->themeid == kBigTheme;
    });
    settle();
    EXPECT_TRUE(followed);

    advance(2);
    cell->followAction();
    ASSERT_TRUE(waitFor([&] { return notified == 2; }));
    settle();
    EXPECT_FALSE(head->isFollow);
    EXPECT_EQ(cell->followButton()->currentTitle(), "关注");
    EXPECT_EQ(sentStartingWith("theme_follow"), (Events {{"theme_follow_from_theme", kBigThemeTitle}, {"theme_follow_not_from_theme", kBigThemeTitle}}));

    // A refused follow leaves the model and the button, and the next tap asks again.
    misbehave("theme/follow/" + std::to_string(kBigTheme) + "/add", R"({"rt":0,"message":"不可重复关注"})");
    advance(2);
    cell->followAction();
    ASSERT_TRUE(waitFor([&] { return !cell->isFollowRequestRunning(); }));
    settle();
    EXPECT_FALSE(head->isFollow);
    EXPECT_EQ(messagesOn(*cell), (std::vector<std::string> {"关注失败"}));
    EXPECT_EQ(notified, 2);
}

// The new-post button is the page's own bar item: it opens the chooser for this theme with the
// follow state of the last first page, and leaves the bar with the page.
TEST_F(ThemePageTest, NewPostButtonBelongsToThePage)
{
    auto page = open();
    ASSERT_TRUE(page);
    ASSERT_EQ(page->navigationItem()->rightBarButtonItems().size(), 1u);
    page->newPostButton()->sendActions(kit::TouchUpInside);
    EXPECT_EQ(opened, (std::vector<Opened> {{"new post", 0, kBigThemeTitle, kBigTheme}}));
    EXPECT_EQ(sentStartingWith("bbs_new_topic"), (Events {{"bbs_new_topic_button_theme", kBigThemeTitle}}));

    std::weak_ptr<ThemeViewController> weak = page;
    std::weak_ptr<kit::Button> button = page->newPostButton();
    page.reset();
    stack()->popViewControllerAnimated(false);
    advance(2);
    settle();
    EXPECT_TRUE(weak.expired()) << "nothing outlives the page";
    EXPECT_TRUE(button.expired()) << "no button stays behind in the shared bar";
}

// Swiping between pages builds each page once and moves the segment without sending its
// action; a swipe back onto an existing page reloads it.
TEST_F(ThemePageTest, SwipesBuildAndReloadPages)
{
    auto page = open();
    ASSERT_TRUE(page);
    sent.clear();
    swipeTo(*page, 3);
    EXPECT_EQ(page->themeSegment()->lastSelectedIndex(), 3);
    ASSERT_TRUE(page->memberThemeTableView());
    ASSERT_TRUE(waitFor([&] { return page->memberThemeTableView()->dataList()->size() == 3; }));
    const std::string path = "theme/" + std::to_string(kBigTheme) + "/member/summary";
    swipeTo(*page, 3);
    ASSERT_TRUE(waitFor([&] { return asked(path).size() == 2; }));
    swipeTo(*page, 0);
    ASSERT_TRUE(waitFor([&] { return !page->isPostsLoading(); }));
    settle();
    EXPECT_EQ(asked("theme/" + std::to_string(kBigTheme) + "/topic/home").size(), 2u);
    EXPECT_TRUE(sentStartingWith("theme_detail_tab").empty()) << "a swipe logs no tab event";
}

// The head row's height follows its folding, and the row's own layout fills exactly that height:
// the rules row ends where the row does.
TEST_F(ThemePageTest, HeadRowHeightFollowsItsFolding)
{
    const double W = screenWidth();
    ThemeTopModel head;
    head.title = kBigThemeTitle;
    head.themeDescStr = "这里是猫猫表情的家，欢迎大家把收藏的猫猫表情都发上来，一起斗图，一起开心，每天都有新的猫猫。";
    head.themeRuleStr = "一、只发猫猫；二、不刷屏；三、友好斗图。";
    EXPECT_EQ(ThemeAllContentTableView::headRowHeight(head, W), 186);
    ThemeTopModel emptyTexts;
    emptyTexts.isShowIntroduce = true;
    EXPECT_EQ(ThemeAllContentTableView::headRowHeight(emptyTexts, W), 170) << "an unfolded introduction without text";

    struct Folding {
        bool introduce, rule;
    };
    for (Folding f : {Folding {false, false}, Folding {true, false}, Folding {false, true}, Folding {true, true}}) {
        SCOPED_TRACE(std::to_string(f.introduce) + std::to_string(f.rule));
        auto model = std::make_shared<ThemeTopModel>(head);
        model->isShowIntroduce = f.introduce;
        model->isShowRule = f.rule;
        const double height = ThemeAllContentTableView::headRowHeight(*model, W);
        auto cell = std::make_shared<ThemeTopCell>();
        cell->setFrame({0, 0, W, height});
        cell->setThemeTopModel(model);
        cell->layoutIfNeeded();
        EXPECT_EQ(cell->themeIntroduceButton()->isSelected(), f.introduce);
        EXPECT_EQ(cell->themeRuleButton()->isSelected(), f.rule);
        EXPECT_NEAR(cell->themeRuleButton()->bottom(), f.rule ? height : height - 1, 1.0);
        EXPECT_GT(cell->themeIntroduceDescLabel()->frame().height(), f.introduce ? 14 : 13);
    }

    // A tap unfolds through the model and asks the list to measure again.
    auto model = std::make_shared<ThemeTopModel>(head);
    auto list = std::make_shared<ThemeAllContentTableView>(kit::Rect {0, 0, W, 600}, kit::TableViewStyle::Grouped);
    list->dataList()->push_back(model);
    list->reloadData();
    list->layoutIfNeeded();
    auto cell = std::dynamic_pointer_cast<ThemeTopCell>(static_cast<kit::TableView&>(*list).cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(cell);
    cell->themeIntroduceButton()->sendActions(kit::TouchUpInside);
    EXPECT_TRUE(model->isShowIntroduce);
    list->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(list->rectForRowAtIndexPath({0, 0}).height(), ThemeAllContentTableView::headRowHeight(*model, W));
}

// The server gives the theme's cover and the members' avatars as paths on the picture host:
// the head row and the member summary load them from there, not from the bare path.
TEST_F(ThemePageTest, CoverAndAvatarsLoadFromThePictureHost)
{
    auto page = open();
    ASSERT_TRUE(page);
    auto& list = *page->themeAllContentTableView();
    auto head = list.headAt(0);
    ASSERT_TRUE(head);
    ASSERT_FALSE(head->picUrl.empty());
    ASSERT_TRUE(kit::urlScheme(head->picUrl).empty()) << "the sample server gives a path";
    list.layoutIfNeeded();
    auto cell = std::dynamic_pointer_cast<ThemeTopCell>(static_cast<kit::TableView&>(list).cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(cell);
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->picImgView()->imageUrl(), picBaseURL() + head->picUrl);

    tapSegment(*page, 3);
    auto table = page->memberThemeTableView();
    ASSERT_TRUE(table);
    ASSERT_TRUE(waitFor([&] { return table->dataList()->size() == 3; }));
    settle();
    table->layoutIfNeeded();
    auto founder = dataListItem<MemberInfoModel>(*table->dataList(), 0);
    ASSERT_TRUE(founder && !founder->avatar.empty());
    auto founderCell = std::dynamic_pointer_cast<MemberTopCell>(static_cast<kit::TableView&>(*table).cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(founderCell);
    founderCell->layoutIfNeeded();
    EXPECT_EQ(founderCell->avatarImgView()->imageUrl(), picBaseURL() + founder->avatar);
    auto adminCell = std::dynamic_pointer_cast<MemberThemeCell>(static_cast<kit::TableView&>(*table).cellForRowAtIndexPath({1, 0}));
    ASSERT_TRUE(adminCell);
    adminCell->layoutIfNeeded();
    const auto& views = adminCell->middleContentView()->subviews();
    ASSERT_FALSE(views.empty());
    auto avatar = std::dynamic_pointer_cast<kit::ImageView>(views.front()->subviews().front());
    ASSERT_TRUE(avatar);
    EXPECT_EQ(avatar->imageUrl(), picBaseURL() + founder->avatar) << "the founder heads the administrators' grid";
}

// Four members to a row fit the screen's width at every phone size: no member's name runs
// under the next member, and a name as wide as the column shows whole on its line.
TEST_F(ThemePageTest, MemberGridFitsEveryScreenWidth)
{
    struct Case {
        const char* profile;
        double column;
    };
    for (Case c : {Case {"320x480", 72.5}, Case {"375x667", 78}, Case {"414x736", 78}}) {
        SCOPED_TRACE(c.profile);
        kit::Screen::main().setProfile(*kit::Screen::profileNamed(c.profile));
        resetScreenConstantsForTesting();
        const double W = screenWidth();
        EXPECT_DOUBLE_EQ(MemberThemeCell::columnWidth(), c.column);
        auto group = std::make_shared<MemberThemeModel>();
        group->memberLevel = 1;
        for (const char* name : {"表情包搬运工", "喵星人", "躺平青年", "一只咸鱼"}) {
            auto m = std::make_shared<MemberInfoModel>();
            m->name = name;
            m->avatar = "art/face/1.png";
            group->memberArr.push_back(m);
        }
        auto cell = std::make_shared<MemberThemeCell>();
        cell->setFrame({0, 0, W, MemberThemeCell::groupHeight(*group)});
        cell->setMemberThemeModel(group);
        cell->layoutIfNeeded();
        const auto& views = cell->middleContentView()->subviews();
        ASSERT_EQ(views.size(), 4u);
        for (std::size_t i = 0; i < views.size(); ++i) {
            const kit::Rect f = views[i]->frame();
            EXPECT_GE(f.x(), 15 - 1e-9);
            EXPECT_LE(f.maxX(), W - 15 + 1e-9);
            if (i + 1 < views.size()) {
                EXPECT_LE(f.maxX(), views[i + 1]->frame().x() + 1e-9) << "member " << i << " runs under the next";
            }
            auto name = std::dynamic_pointer_cast<kit::Label>(views[i]->subviews().back());
            ASSERT_TRUE(name);
            EXPECT_GE(name->frame().height(), MemberThemeCell::nameHeight(*group->memberArr[i]));
            auto avatar = std::dynamic_pointer_cast<kit::ImageView>(views[i]->subviews().front());
            ASSERT_TRUE(avatar);
            EXPECT_NEAR(avatar->frame().midX(), f.width() / 2, 1e-9) << "the avatar stands over its name";
        }
    }
    kit::Screen::main().setProfile(kit::Screen::defaultProfile());
    resetScreenConstantsForTesting();
}
