#include "ThemeListsFixture.h"

#include "Main/Support/UIUtilTool.h"
#include "Main/Theme/MemberViewController.h"

#include <set>

namespace mirel::test {

class MemberListTest : public ThemeListsFixture {
protected:
    static std::string path(std::int64_t theme) { return "theme/" + std::to_string(theme) + "/member/list"; }

    // Opens the member list as the theme page's member summary does and waits for its first page.
    std::shared_ptr<MemberViewController> openMembers(std::int64_t theme, std::int32_t memberNum)
    {
        openThemeMembers(*stack(), theme, memberNum);
        transition();
        auto screen = std::dynamic_pointer_cast<MemberViewController>(top());
        if (screen)
            waitFor([&] { return !screen->isLoading(); });
        settle();
        return screen;
    }

    void loadMore(MemberViewController& screen)
    {
        screen.memberTableView()->loadMoreAction();
        waitFor([&] { return !screen.isLoading(); });
        settle();
    }

    // The members of each section, as (level, user id) lists.
    static std::vector<std::vector<std::int64_t>> sectionIds(MemberTableView& table)
    {
        std::vector<std::vector<std::int64_t>> out;
        for (std::size_t s = 0; s < table.dataList()->size(); ++s) {
            out.emplace_back();
            for (const auto& m : table.groupAt(s)->members)
                out.back().push_back(m->userId);
        }
        return out;
    }

    std::shared_ptr<MemberCell> cellAt(MemberTableView& table, std::size_t section, std::size_t row)
    {
        auto cell = std::dynamic_pointer_cast<MemberCell>(table.cellForRowAtIndexPath(table, kit::IndexPath::forRow(row, section)));
        if (cell) {
            cell->setFrame({0, 0, table.frame().width(), MemberTableView::rowHeight});
            cell->layoutIfNeeded();
        }
        return cell;
    }
};

TEST_F(MemberListTest, AThemeOf45MembersPagesToItsEndInGroupsByLevel)
{
    auto screen = openMembers(ids::kCrowdTheme, ids::kCrowdThemeMemberCount);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->title(), "主题成员");
    auto& table = *screen->memberTableView();
    auto groups = sectionIds(table);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0], (std::vector<std::int64_t> {ids::kCrowdThemeFounder, 10058, 10059}));
    EXPECT_EQ(groups[1].size(), 20u);
    EXPECT_EQ(table.headerText(0), "创始人、管理员（3）");
    EXPECT_EQ(table.headerText(1), "主题成员（45）");
    EXPECT_EQ(footerText(table.moreButton()), "正在加载");

    // The founder and an administrator wear their tags; the last row of a group has no separator.
    auto founder = cellAt(table, 0, 0);
    ASSERT_TRUE(founder);
    EXPECT_FALSE(founder->memberLevelButton()->isHidden());
    EXPECT_EQ(founder->memberLevelButton()->currentTitle(), "创始人");
    EXPECT_FALSE(founder->bottomLineImgView()->isHidden());
    EXPECT_EQ(cellAt(table, 0, 1)->memberLevelButton()->currentTitle(), "管理员");
    EXPECT_TRUE(cellAt(table, 0, 2)->bottomLineImgView()->isHidden());
    EXPECT_TRUE(cellAt(table, 1, 0)->memberLevelButton()->isHidden());

    loadMore(*screen);
    EXPECT_EQ(sectionIds(table)[1].size(), 40u);
    EXPECT_FALSE(screen->reachedEnd());
    // The last page comes with a negative cursor: it is shown all the same, and paging ends.
    loadMore(*screen);
    groups = sectionIds(table);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].size(), 3u);
    EXPECT_EQ(groups[1].size(), 45u);
    EXPECT_TRUE(screen->reachedEnd());
    EXPECT_FALSE(table.isMore());
    EXPECT_EQ(footerText(table.moreButton()), "没有更多内容了");
    const std::vector<std::int64_t> unique(groups[1].begin(), groups[1].end());
    EXPECT_EQ(std::set<std::int64_t>(unique.begin(), unique.end()).size(), 45u);

    // Nothing further is asked, and no cursor below 1 ever went out.
    loadMore(*screen);
    auto cursors = cursorsAsked(path(ids::kCrowdTheme));
    ASSERT_EQ(cursors.size(), 3u);
    EXPECT_EQ(cursors[0], "-");
    EXPECT_EQ(cursors[1], std::to_string(groups[1][19]));
    EXPECT_EQ(cursors[2], std::to_string(groups[1][39]));

    // A silenced member shows the tag and the time left.
    auto muted = std::find_if(table.groupAt(1)->members.begin(), table.groupAt(1)->members.end(), [](auto& m) { return m->silentTime != 0; });
    ASSERT_NE(muted, table.groupAt(1)->members.end());
    auto mutedCell = cellAt(table, 1, static_cast<std::size_t>(muted - table.groupAt(1)->members.begin()));
    EXPECT_FALSE(mutedCell->silentButton()->isHidden());
    EXPECT_EQ(mutedCell->silentButton()->currentTitle(), "禁言中");
    EXPECT_EQ(mutedCell->silentTimeLabel()->text(), UIUtilTool::convertTimes((*muted)->silentTime));
}

TEST_F(MemberListTest, ALoadMoreBeforeTheFirstPageSendsNothing)
{
    misbehave(path(ids::kCrowdTheme), R"({"rt": 1, "m": {"c": 1, "l": [{"id": 1, "n": "a"}]}, "last_id": 5})");
    openThemeMembers(*stack(), ids::kCrowdTheme, 1);
    auto screen = std::dynamic_pointer_cast<MemberViewController>(stack()->viewControllers().back());
    ASSERT_TRUE(screen);
    screen->loadNetWorkMoreMemberData(); // the first page is still out
    screen->loadNetWorkMoreMemberData();
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading(); }));
    settle();
    EXPECT_EQ(cursorsAsked(path(ids::kCrowdTheme)), std::vector<std::string> {"-"});
}

// No cursor yet (-1): before any first page (no ticket, so none was asked) and after a first
// page that failed, a pull-up asks for nothing, least of all the page after cursor -1.
TEST_F(MemberListTest, ALoadMoreWithoutACursorSendsNothing)
{
    for (const bool signedIn : {false, true}) {
        SCOPED_TRACE(signedIn ? "failed first page" : "no ticket");
        server.clearRequests();
        const auto ticket = AppSettings::string(SettingsKeys::ticketStr);
        if (signedIn)
            misbehave(path(ids::kCrowdTheme), R"({"rt": 0, "message": "服务器维护中"})");
        else
            AppSettings::remove(SettingsKeys::ticketStr);
        auto screen = openMembers(ids::kCrowdTheme, 1);
        ASSERT_TRUE(screen);
        EXPECT_EQ(cursorsAsked(path(ids::kCrowdTheme)).size(), signedIn ? 1u : 0u);
        if (ticket)
            AppSettings::setString(SettingsKeys::ticketStr, *ticket);
        server.clearMisbehavioursForTesting();
        screen->loadNetWorkMoreMemberData();
        screen->memberTableView()->loadMoreAction();
        settle();
        EXPECT_EQ(cursorsAsked(path(ids::kCrowdTheme)).size(), signedIn ? 1u : 0u) << "nothing more is asked";
        stack()->popViewControllerAnimated(false);
        transition();
    }
}

TEST_F(MemberListTest, PagesMergeByLevelAndHeadersFollowTheGroup)
{
    // A first page without founder or administrators: its members are headed as members.
    misbehave(path(ids::kBigTheme), R"({"rt": 1, "m": {"c": 40, "l": [)" + [] {
        std::string list;
        for (int i = 0; i < 20; ++i)
            list += (i ? "," : "") + std::string(R"({"id": )") + std::to_string(20000 + i) + R"(, "n": "m"})";
        return list;
    }() + R"(]}, "last_id": 20019})");
    auto screen = openMembers(ids::kBigTheme, 40);
    ASSERT_TRUE(screen);
    auto& table = *screen->memberTableView();
    ASSERT_EQ(table.dataList()->size(), 1u);
    EXPECT_EQ(table.headerText(0), "主题成员（40）");

    // A later page holding administrators only: they join a leaders' group ahead of the members.
    misbehave(path(ids::kBigTheme), R"({"rt": 1, "c": {"id": 30000, "n": "f"}, "a": {"c": 1, "l": [{"id": 30001, "n": "a"}]}, "last_id": 0})");
    loadMore(*screen);
    auto groups = sectionIds(table);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0], (std::vector<std::int64_t> {30000, 30001}));
    EXPECT_EQ(groups[1].size(), 20u);
    EXPECT_EQ(table.headerText(0), "创始人、管理员（2）");
    EXPECT_EQ(table.headerText(1), "主题成员（40）");
    EXPECT_TRUE(screen->reachedEnd()); // a cursor of 0 ends paging too
    EXPECT_EQ(footerText(table.moreButton()), "没有更多内容了");
}

TEST_F(MemberListTest, AFailedPageSaysWhyAndKeepsTheGroups)
{
    auto screen = openMembers(ids::kCrowdTheme, 45);
    ASSERT_TRUE(screen);
    auto& table = *screen->memberTableView();
    for (const auto& [body, shown] : {std::pair {R"({"rt": 0, "message": "主题不存在"})", "主题不存在"}, std::pair {R"({"rt": 0})", "抱歉，服务器出错啦！"}}) {
        misbehave(path(ids::kCrowdTheme), body);
        loadMore(*screen);
        EXPECT_TRUE(shows(*screen->view(), shown)) << body;
        EXPECT_EQ(sectionIds(table)[1].size(), 20u);
        EXPECT_EQ(footerText(table.moreButton()), "没有更多内容了");
    }
    // The next scroll to the end asks for the same page again.
    server.clearMisbehavioursForTesting();
    loadMore(*screen);
    EXPECT_EQ(sectionIds(table)[1].size(), 40u);
    auto cursors = cursorsAsked(path(ids::kCrowdTheme));
    ASSERT_EQ(cursors.size(), 4u);
    EXPECT_EQ(cursors[1], cursors[3]);
}

} // namespace mirel::test
