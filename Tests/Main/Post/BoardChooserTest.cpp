/*
 * Tests how the new post screen picks the board a post goes to. Each test opens that screen,
 * raises the board popup and works on its rows: section 0 holds the one row for the square, which
 * is board 1, and section 1 holds the themes the user follows. Choosing a row must reach the
 * screen's themeId, the chip's title and width, and the check mark in the list, so the tests read
 * these back after a click. What the user follows comes from the test server's own state, read
 * under the board's mutex.
 */
#include "PostFixture.h"

#include "Kit/UI/Controls/Label.h"
#include "Main/Post/SelectPlaceTableView.h"
#include "Main/Support/Common.h"
#include "Main/Support/TextMeasuring.h"

using namespace mirel;

namespace {

class BoardChooserTest : public test::PostFixture {
protected:
    std::set<std::int64_t> followed()
    {
        auto& board = server.community().board();
        std::scoped_lock lock(board.mutex());
        // Returned by value, so callers can go on using the set after the lock is released.
        return board.ensureUser(userId).followedThemes;
    }
    std::int64_t unfollowedTheme()
    {
        // followed() takes the board's lock itself, so it runs before this function does; calling
        // it further down would lock the same mutex twice on one thread.
        auto mine = followed();
        auto& board = server.community().board();
        std::scoped_lock lock(board.mutex());
        for (auto& [id, theme] : board.themes)
            if (id != 1 && !mine.contains(id))
                return id;
        // 0 stands for "no such theme"; callers must check for it before using the id. The square,
        // id 1, is skipped above because it is never a theme to follow here.
        return 0;
    }

    // The popup shown and laid out.
    SelectPlaceTableView& showPopup(FatieViewController& post)
    {
        post.tapClick();
        kit::Window::layoutAllWindows();
        return *post.selectPlaceTableView();
    }
    std::shared_ptr<SelectPlaceTableViewCell> rowAt(SelectPlaceTableView& list, std::size_t section, std::size_t row)
    {
        // Null when there is no cell at that place or it is of another type, so callers assert the
        // result before reading it where the row may be missing.
        return std::dynamic_pointer_cast<SelectPlaceTableViewCell>(list.cellForRowAtIndexPath(kit::IndexPath {section, row}));
    }
    // The boards whose rows show the check mark.
    std::vector<std::int64_t> checked(SelectPlaceTableView& list)
    {
        // The list is laid out first so that visibleCells() reflects its current data and scroll
        // position. Only rows on screen are looked at: a checked row scrolled out of view is not
        // reported.
        list.layoutIfNeeded();
        std::vector<std::int64_t> out;
        for (auto& cell : list.visibleCells()) {
            auto row = std::dynamic_pointer_cast<SelectPlaceTableViewCell>(cell);
            row->layoutIfNeeded();
            if (row && !row->bbsSelectButton()->isHidden())
                out.push_back(row->selectBbsModel().themeId);
        }
        return out;
    }
};

TEST_F(BoardChooserTest, WithoutFollowedThemesTheSquareIsTheOnlyBoard)
{
    // Set before open(), so the failure is already in place when the screen asks for the followed
    // themes. The list then stays empty and only the square is left to choose.
    failTransport("/api/area/theme/index");
    auto& post = open();
    auto& list = showPopup(post);
    EXPECT_TRUE(list.dataList.empty());
    EXPECT_EQ(list.numberOfRowsInSection(0), 1u);
    EXPECT_EQ(list.numberOfRowsInSection(1), 0u);
    EXPECT_EQ(list.headerText(0), "大杂烩");
    EXPECT_EQ(list.headerText(1), "我关注的主题(0)");
    auto square = rowAt(list, 0, 0);
    ASSERT_TRUE(square);
    square->layoutIfNeeded();
    EXPECT_EQ(square->conmentLabel()->text(), "大杂烩");
    EXPECT_FALSE(square->commentLabel1()->isHidden());
    EXPECT_EQ(square->commentLabel1()->text(), "所有帖子都会出现在这里");
    EXPECT_EQ(checked(list), (std::vector<std::int64_t> {1}));
    EXPECT_EQ(count(huds(), "抱歉，服务器出错啦！"), 0u); // the failure is silent
}

TEST_F(BoardChooserTest, ChoosingABoardMovesTheCheckMarkTheChipAndWhereThePostGoes)
{
    const std::int64_t theme = unfollowedTheme();
    ASSERT_NE(theme, 0);
    // Sets the screen up as if it came from the page of a theme the user does not follow. No row
    // stands for that theme, so nothing may be checked until a row is chosen.
    auto& post = open([&](FatieViewController& s) {
        s.themeId = theme;
        s.selectTitle = "别人的主题";
        s.isFromWhere = 1;
    });
    auto& list = showPopup(post);
    ASSERT_EQ(list.dataList.size(), followed().size());
    // Two are needed because the test picks the second followed theme, row 1 of section 1.
    ASSERT_GE(list.dataList.size(), 2u);
    EXPECT_EQ(list.headerText(1), "我关注的主题(" + std::to_string(list.dataList.size()) + ")");
    EXPECT_TRUE(checked(list).empty()); // the page's theme is not among the followed ones

    // A followed theme: its row alone is checked, the theme row shows no subtitle.
    auto themeRow = rowAt(list, 1, 1);
    ASSERT_TRUE(themeRow);
    themeRow->layoutIfNeeded();
    EXPECT_TRUE(themeRow->commentLabel1()->isHidden());
    // A copy, so the expected id and title stay the same whatever the row shows once the list is
    // opened and scrolled again.
    const auto chosen = themeRow->selectBbsModel();
    themeRow->bbsSelectButtonClick();
    EXPECT_EQ(post.themeId, chosen.themeId);
    EXPECT_EQ(list.curSelectThemeId, chosen.themeId);
    EXPECT_TRUE(post.selectPlaceWindow()->isHidden());
    EXPECT_EQ(post.selectTitleLable()->text(), chosen.titleStr);
    showPopup(post);
    // Scrolling away by 40 points and back checks that the mark follows the chosen board and is
    // not lost or doubled when rows are shown again.
    list.setContentOffset({0, 40});
    list.setContentOffset({0, 0});
    EXPECT_EQ(checked(list), (std::vector<std::int64_t> {chosen.themeId}));

    // The square: the post goes to board 1, without the theme's picture event.
    auto square = rowAt(list, 0, 0);
    square->bbsSelectButtonClick();
    EXPECT_EQ(post.themeId, 1);
    EXPECT_EQ(post.selectTitleLable()->text(), "大杂烩");
    EXPECT_EQ(checked(list), (std::vector<std::int64_t> {1}));
    settle(0.3);
    auto events = usageEvents();
    // Both choices report the same event name and differ only in the title, so each pair must
    // occur exactly once: one for the followed theme, one for the square.
    EXPECT_EQ(std::ranges::count(events, std::make_pair(std::string("bbs_publish_theme"), chosen.titleStr)), 1);
    EXPECT_EQ(std::ranges::count(events, std::make_pair(std::string("bbs_publish_theme"), std::string("大杂烩"))), 1);
    EXPECT_EQ(eventCount("bbs_publish_square"), 0u);

    // The post carries a picture so that the last check means something: the picture event must be
    // missing because of the board, not for want of a picture.
    pick(post, {albumPicture(0xFF778899u)});
    typeTitle(post, "发到大杂烩");
    ASSERT_TRUE(publishAndWait(post));
    EXPECT_EQ(newestPost()->themeId, 1);
    EXPECT_EQ(newestPost()->title, "发到大杂烩");
    settle(0.3);
    EXPECT_EQ(eventCount("theme_new_topic_emotion"), 0u);
}

TEST_F(BoardChooserTest, TheChipFitsItsTitleUpToItsCap)
{
    const double W = screenWidth();
    const std::string longTitle = "一个非常非常非常非常非常非常非常非常非常非常非常长的主题名字";
    auto& post = open([&](FatieViewController& s) {
        s.themeId = 2;
        s.selectTitle = longTitle;
        s.isFromWhere = 1;
    });
    // At set-up the title is measured within 150 points.
    EXPECT_DOUBLE_EQ(post.selectTitleLable()->frame().width(), std::min(150.0, W - 190 - (post.selectPlaceForSendView()->frame().width() - post.selectTitleLable()->frame().width())));
    const double setUp = post.selectPlaceForSendView()->frame().width();
    EXPECT_LE(setUp, W - 190);
    EXPECT_DOUBLE_EQ(post.selectPlaceForSendView()->frame().x(), (W - setUp) / 2);

    // A chosen board's title is measured on one line, and the chip stops at W - 180.
    auto& list = showPopup(post);
    FindThemeModel theme;
    theme.themeid = 77;
    theme.title = longTitle;
    // Put at the front of the list, so the made-up theme is row 0 of section 1. reloadData() must
    // follow, or the rows would still show the old list.
    list.dataList.insert(list.dataList.begin(), theme);
    list.reloadData();
    rowAt(list, 1, 0)->bbsSelectButtonClick();
    EXPECT_EQ(post.themeId, 77);
    EXPECT_DOUBLE_EQ(post.selectPlaceForSendView()->frame().width(), W - 180);
    // A chip of W - 180 centred on the screen leaves 180 points, 90 on each side.
    EXPECT_DOUBLE_EQ(post.selectPlaceForSendView()->frame().x(), 90);

    // A short title after a long one: the chip must shrink and be centred again, not keep the
    // capped width.
    rowAt(list, 0, 0)->bbsSelectButtonClick();
    const double chip = post.selectPlaceForSendView()->frame().width();
    EXPECT_LT(chip, W - 180);
    EXPECT_DOUBLE_EQ(post.selectPlaceForSendView()->frame().x(), (W - chip) / 2);
}

// The chip shows its pin, its title whole inside it and its arrow; the square's row its
// picture and its check mark; each followed theme's row the theme's cover from the picture host.
TEST_F(BoardChooserTest, TheChipAndTheBoardsShowTheirPictures)
{
    auto& post = open();
    auto& chip = *post.selectPlaceForSendView();
    auto pin = std::dynamic_pointer_cast<kit::ImageView>(chip.viewWithTag(1111));
    auto arrow = std::dynamic_pointer_cast<kit::ImageView>(chip.viewWithTag(1112));
    // Both casts give null if the tag is missing or belongs to another kind of view, so this
    // guards the reads below.
    ASSERT_TRUE(pin && arrow);
    EXPECT_TRUE(pin->image());
    EXPECT_TRUE(arrow->image());
    const kit::Rect title = post.selectTitleLable()->frame();
    EXPECT_GE(title.x(), 0) << "the title starts inside the chip";
    // A label narrower than its measured text would cut the title, so the measured width is the
    // lower bound.
    EXPECT_GE(title.width(), calculationTextSize("大杂烩", post.selectTitleLable()->font()).width);
    EXPECT_LE(title.maxX(), arrow->frame().x()) << "the title ends before the arrow";

    auto& list = showPopup(post);
    ASSERT_FALSE(list.dataList.empty());
    auto square = rowAt(list, 0, 0);
    ASSERT_TRUE(square);
    square->layoutIfNeeded();
    EXPECT_TRUE(square->bbsHeadImgView()->image());
    // The screen was opened without a theme, so the square is the current board and its row
    // carries the mark.
    EXPECT_FALSE(square->bbsSelectButton()->isHidden());
    EXPECT_TRUE(square->bbsSelectButton()->currentImage()) << "the check mark";
    auto themeRow = rowAt(list, 1, 0);
    ASSERT_TRUE(themeRow);
    themeRow->layoutIfNeeded();
    const std::string& cover = themeRow->selectBbsModel().bbsImageUrl;
    ASSERT_FALSE(cover.empty());
    // A cover that already holds "://" is a full address and is used as it is; any other is a
    // path, such as "a/b.jpg", and gets picBaseURL() put in front.
    EXPECT_EQ(themeRow->bbsHeadImgView()->imageUrl(), cover.find("://") == std::string::npos ? picBaseURL() + cover : cover);
}

} // namespace
