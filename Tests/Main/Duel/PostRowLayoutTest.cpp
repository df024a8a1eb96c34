#include "Main/PostRows/PostRowLayout.h"

#include "Kit/Testing/Driver.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Views/Screen.h"
#include "Kit/UI/Views/Touch.h"
#include "Kit/UI/Views/Window.h"
#include "Main/Duel/AllContentTableView.h"
#include "Main/Duel/DuelSegment.h"
#include "Main/Foundation/AppConfig.h"
#include "Main/PostRows/AllContentCell.h"
#include "Main/Support/Common.h"
#include "Main/Support/TextMeasuring.h"
#include "Main/Theme/ThemeListTableView.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace mirel;

namespace {

PostListModel post(long type, long fine, long top, std::string content, std::optional<std::string> theme)
{
    PostListModel p;
    p.type = type;
    p.fine = fine;
    p.top = top;
    p.title = "今天的斗图";
    p.content = std::move(content);
    p.themeStr = theme.value_or("");
    p.themeStrAbsent = !theme;
    return p;
}

} // namespace

class PostRowLayoutTest : public ::testing::Test {
protected:
    kit::test::TemporaryHome home;
};

// The row height is 17 + title + (23 with text) + 12 + the picture side + 36 + (17 unless the
// theme name is exactly empty), the title measured with the marks that apply.
TEST_F(PostRowLayoutTest, RowHeightFollowsTextThemeAndMarks)
{
    const double W = 375, listWidth = 375, p = (W - 75) / 4;
    auto titleHeight = [&](const PostListModel& m) { return calculationTextHeight(postTitleText(m), kit::Font::boldSystem(17), listWidth - 30); };
    struct Case {
        const char* name;
        PostListModel model;
        double extra; // beyond 17 + title + 12 + p + 36
        bool themeRoom;
    };
    const Case cases[] = {
        {"text and theme", post(1, 0, 0, "正文", std::string("大杂烩")), 23 + 17, true},
        {"no text, theme", post(2, 0, 0, "", std::string("大杂烩")), 17, true},
        {"text, theme name empty (a theme's own list)", post(3, 1, 0, "正文", std::string()), 23, false},
        {"nothing but the title", post(7, 0, 0, "", std::string()), 0, false},
        {"no theme name at all: the link's room stays", post(1, 0, 0, "", std::nullopt), 17, true},
        {"read from the square's reply without \"th\"", *PostListModel::initWithDictionary({{"ti", "今天的斗图"}, {"tp", 1}}), 17, true},
        {"read with an empty \"th\"", *PostListModel::initWithDictionary({{"ti", "今天的斗图"}, {"tp", 1}, {"th", ""}}), 0, false},
        {"a theme's own list", *PostListModel::initWithDictionaryForThemeVC({{"ti", "今天的斗图"}, {"tp", 1}}), 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(postRowHeight(c.model, listWidth, W), 17 + titleHeight(c.model) + 12 + p + 36 + c.extra);
        // The cell's gaps: 35 and 6 while the link's room stays, else 12 and 12 (17 apart).
        EXPECT_EQ(postStripGap(c.model) + postFooterGap(c.model), c.themeRoom ? 41 : 24);
    }
    // The marks take room in the title: enough of them wrap a long title onto another line.
    PostListModel plain = post(1, 0, 0, "", std::string());
    plain.title = std::string(40, 'x');
    PostListModel marked = plain;
    marked.fine = 1;
    marked.top = 1;
    EXPECT_EQ(postTitleText(marked).string().substr(0, 3), kit::AttributedString::attachmentCharacter);
    EXPECT_GE(postRowHeight(marked, listWidth, W), postRowHeight(plain, listWidth, W));
    // A kind without a mark still keeps the mark's room.
    EXPECT_EQ(postTitleText(post(9, 0, 0, "", {})).length(), postTitleText(post(1, 0, 0, "", {})).length());
}

// One row shown again and again, as a list reuses it: each post's texts, pictures and banner
// replace the earlier post's, the title is measured at the row's width (again when the width
// changes), and at the height the list gives the row the footer ends inside it.
TEST_F(PostRowLayoutTest, ReusedRowShowsOnlyItsPostAndFitsTheRowHeight)
{
    const double W = screenWidth();
    PostListModel full = post(1, 1, 1, "正文", std::string("大杂烩"));
    full.pic1 = full.pic2 = full.pic3 = "file:///x.png"; // nothing this app loads: no network
    full.actTag = "活动";
    full.actNu = 12;
    PostListModel bare = post(2, 0, 0, "", std::string());
    bare.title = std::string(80, 'x');
    bare.pic1 = "file:///y.png";
    bare.owner = "乙";
    struct Case {
        const char* name;
        PostListModel model;
        std::size_t pictures;
        bool activity;
    };
    const Case cases[] = {{"everything", full, 3, true}, {"a long title alone", bare, 1, false}, {"everything again", full, 3, true}};
    auto cell = std::make_shared<AllContentCell>();
    const auto titleHeight = [](const PostListModel& m, double width) {
        return calculationTextHeight(postTitleText(m), kit::Font::boldSystem(17), width - 30);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto model = std::make_shared<PostListModel>(c.model);
        cell->prepareForReuse();
        cell->setPostListModel(model);
        const double height = postRowHeight(*model, W, W);
        cell->setFrame({0, 0, W, height});
        cell->layoutIfNeeded();
        ASSERT_TRUE(cell->titleLabel()->attributedText());
        EXPECT_EQ(cell->titleLabel()->attributedText()->string(), postTitleText(*model).string());
        EXPECT_DOUBLE_EQ(cell->titleLabel()->frame().height(), titleHeight(*model, W));
        EXPECT_EQ(cell->contentLabel()->isHidden(), model->content.empty());
        EXPECT_EQ(cell->themeButton()->isHidden(), model->themeStr.empty());
        EXPECT_EQ(cell->shownPictures().size(), c.pictures);
        EXPECT_EQ(cell->nickNameLabel()->isHidden(), c.activity);
        EXPECT_EQ(cell->actTitleBtn()->isHidden(), !c.activity);
        EXPECT_EQ(cell->nickNameLabel()->text(), model->owner);
        EXPECT_LE(cell->commentNumLabel()->frame().maxY(), height);
        EXPECT_GT(cell->commentNumLabel()->frame().y(), cell->pictureBgView()->frame().maxY());
    }
    cell->setFrame({0, 0, W / 2, 400});
    cell->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(cell->titleLabel()->frame().height(), titleHeight(full, W / 2));
}

TEST_F(PostRowLayoutTest, PicturesAndTheirAddresses)
{
    AppConfig::shared().pictureBase = "http://127.0.0.1:9/pic/";
    PostListModel m;
    m.pic1 = "a.png";
    m.pic3 = "https://other.host/c.jpg";
    m.pic4 = "d.png";
    EXPECT_EQ(postPicturePaths(m), (std::vector<std::string> {"a.png", "https://other.host/c.jpg", "d.png"})) << "an empty second picture leaves no gap";

    struct Case {
        const char* in;
        const char* out;
    };
    // A row asks the picture host for its small copy of a path; a whole address goes as it is.
    const Case rowCases[] = {
        {"art/x.png", "http://127.0.0.1:9/pic/art/x.png@1e_300w_300h_1c_0i_1o_100q_1x.jpg"},
        {"http://127.0.0.1:9/pic/art/x.png", "http://127.0.0.1:9/pic/art/x.png"},
        {"https://cdn.example/x.png", "https://cdn.example/x.png"},
        {"javascript:alert(1)", ""},
        {"", ""},
    };
    for (const auto& c : rowCases)
        EXPECT_EQ(postPictureAddress(c.in), c.out) << c.in;
}

// A touch on the segment's very right edge picks the last item, not one past it.
TEST_F(PostRowLayoutTest, SegmentTouchAtTheRightEdgePicksTheLastItem)
{
    auto segment = std::make_shared<DuelSegment>(std::vector<std::string> {"推荐区", "主题区"}, kit::Rect {0, 0, 200, 30}, kit::Color::white());
    auto window = std::make_shared<kit::Window>(kit::Rect {0, 0, 320, 480});
    window->addSubview(segment);
    window->makeKeyAndVisible();
    int changes = 0;
    segment->addTarget(this, kit::ValueChanged, [&](kit::Control&) { ++changes; });
    // A finger on the right edge itself: x is the full width, one item past the last.
    auto edge = std::make_shared<kit::Touch>();
    edge->screenLocation = edge->startScreenLocation = edge->previousScreenLocation = {200, 15};
    edge->window = window;
    segment->touchesBegan({edge}, kit::Event {});
    EXPECT_EQ(segment->lastSelectedIndex(), 1);
    kit::driver::tapAt({10, 15});
    kit::driver::tapAt({10, 15});
    EXPECT_EQ(segment->lastSelectedIndex(), 0);
    EXPECT_EQ(changes, 3) << "the selected item again still reports";
}

// The featured row grows with its rows of cards (three to a row); one row gives card + 95.
TEST_F(PostRowLayoutTest, FeaturedRowHoldsEveryCardRow)
{
    EXPECT_DOUBLE_EQ(featuredRowHeight(1, 127), 222);
    EXPECT_DOUBLE_EQ(featuredRowHeight(3, 150), 245);
    EXPECT_DOUBLE_EQ(featuredRowHeight(4, 150), 245 + 150 + 10);
    EXPECT_DOUBLE_EQ(featuredCardHeight("", 375), 127);

    FeaturedThemes records;
    for (const char* info : {"短", "两个", "三个字", "一二三"}) {
        auto r = std::make_shared<ThemeAreaModel>();
        r->info = info;
        records.push_back(r);
    }
    EXPECT_EQ(getTheMaxLengthWithString(records), "三个字") << "the first of the longest";
    EXPECT_EQ(getTheMaxLengthWithString({}), "");
}

// Only a founder or an assistant wears a badge; a reused row of another role shows none.
TEST_F(PostRowLayoutTest, ThemeRowBadgeByRole)
{
    auto cell = std::make_shared<ThemeCell>();
    cell->setFrame({0, 0, screenWidth(), ThemeCell::rowHeight});
    auto theme = std::make_shared<FindThemeModel>();
    for (const auto& [role, shown] : std::vector<std::pair<std::string, bool>> {{"founder", true}, {"moderator", false}, {"assist", true}, {"user", false}, {"", false}}) {
        theme->role = role;
        cell->setThemeModel(theme);
        cell->layoutIfNeeded();
        EXPECT_EQ(!cell->idImageView()->isHidden(), shown) << role;
    }
}

// The leaders' picks dot pulses with a soft halo, but the dot itself, the part drawn at full
// strength in every frame, is the size of the essence dot beside it.
TEST_F(PostRowLayoutTest, PicksDotIsTheSizeOfTheEssenceDot)
{
    for (const char* profile : {"320x480", "414x736"}) {
        SCOPED_TRACE(profile);
        kit::Screen::main().setProfile(*kit::Screen::profileNamed(profile));
        resetScreenConstantsForTesting();
        auto list = std::make_shared<AllContentTableView>(kit::Rect {0, 0, screenWidth(), 400}, kit::TableViewStyle::Plain);
        ASSERT_TRUE(list->viewForHeaderInSection(*list, 0));
        ASSERT_EQ(list->imgViews().size(), 2u);
        const double essence = list->imgViews()[0]->frame().width();
        auto picks = std::dynamic_pointer_cast<kit::ImageView>(list->imgViews()[1]);
        ASSERT_TRUE(picks);
        ASSERT_FALSE(picks->animationImages().empty());
        for (const auto& frame : picks->animationImages()) {
            ASSERT_TRUE(frame);
            const kit::Bitmap& b = frame->bitmap();
            int left = b.width, right = -1;
            for (int y = 0; y < b.height; ++y)
                for (int x = 0; x < b.width; ++x)
                    if (b.row(y)[x * 4 + 3] >= 200) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
            ASSERT_GE(right, left) << "each frame shows the dot";
            const double width = (right - left + 1) / frame->scale();
            EXPECT_NEAR(width, essence, 1.0);
        }
    }
    kit::Screen::main().setProfile(kit::Screen::defaultProfile());
    resetScreenConstantsForTesting();
}
