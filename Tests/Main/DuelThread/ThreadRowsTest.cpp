/*
 * Checks how rows of the thread list are measured and drawn, from the cheapest setup to the
 * fullest. Height, picture size and screen class are computed by calls that need no window, so
 * those tests feed in plain values and compare numbers. One test then fills a standalone cell from
 * a hand-made row, and the last opens a seeded thread and inspects the cells on screen. The 28
 * points around a bubble's text tie the two ends together: the heights assume them and the screen
 * test measures them.
 */
#include "Main/DuelThread/ThreadFixture.h"

#include "Kit/Core/Text.h"
#include "Kit/Graphics/Image.h"
#include "Kit/Graphics/TextLayout.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Main/Duel/DuelDetailTableView.h"
#include "Main/Duel/DuelDetailTableViewCell.h"

using namespace mirel;
using namespace mirel::test;

namespace {

// An empty `picture` makes a text row; with a picture set, the height no longer depends on
// `content`, as the "with text" case shows.
DuelDetailComListModel threadRow(std::string content, std::string picture)
{
    DuelDetailComListModel row;
    row.content = std::move(content);
    row.emotionString = std::move(picture);
    return row;
}

} // namespace

// Row heights: a text row is its wrapped text plus 95, wrapped at the bubble's room less 28 when
// one line does not fit; picture rows are 195, or 60 for a picture taken down.
TEST(ThreadRowsTest, RowHeights)
{
    const kit::Font font = kit::Font::system(15);
    const std::string shortText = "好";
    const std::string longText(400, 'a');
    // At this width long text wraps at 375 - 67 - 55 - 28 = 225 points for class L and at 235 for
    // S, where 45 replaces 55.
    const double W = 375;
    struct Case {
        DuelDetailComListModel row;
        DuelScreenClass screenClass;
        double expected;
    } cases[] = {
        {threadRow(shortText, ""), DuelScreenClass::L, kit::TextLayout::heightForWidth(shortText, font, kit::TextLayout::singleLineSize(shortText, font).width) + 95},
        {threadRow(longText, ""), DuelScreenClass::L, kit::TextLayout::heightForWidth(longText, font, W - 67 - 55 - 28) + 95},
        {threadRow(longText, ""), DuelScreenClass::S, kit::TextLayout::heightForWidth(longText, font, W - 67 - 45 - 28) + 95},
        {threadRow("", ""), DuelScreenClass::L, 95},
        {threadRow("", "t/1.png"), DuelScreenClass::L, 195},
        {threadRow("with text", "t/1.png"), DuelScreenClass::Other, 195},
        {threadRow("", "t/1.ban.png"), DuelScreenClass::L, 60},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_DOUBLE_EQ(DuelDetailTableView::rowHeight(cases[i].row, W, cases[i].screenClass), cases[i].expected) << "case " << i;
    // The table takes its expected heights from the same TextLayout call, so this bound checks
    // separately that 400 letters really take more than three lines.
    EXPECT_GT(DuelDetailTableView::rowHeight(threadRow(longText, ""), W, DuelScreenClass::L), 95 + 3 * font.lineHeight()) << "long text wraps";
}

// Pictures fit a 120.5-point box with their proportions; smaller ones keep their size.
TEST(ThreadRowsTest, PictureSizes)
{
    // The longer side sets the scale: 60x200 shrinks by 120.5 / 200 = 0.6025 to 36.15x120.5, while
    // 100x100 already fits and isn't enlarged.
    struct Case {
        kit::Size picture, shown;
    } cases[] = {
        {{60, 100}, {60, 100}}, {{60, 200}, {36.15, 120.5}}, {{300, 150}, {120.5, 60.25}}, {{100, 100}, {100, 100}}, {{200, 200}, {120.5, 120.5}},
    };
    for (const auto& c : cases) {
        kit::Size s = DuelDetailTableViewCell::fittedPictureSize(c.picture);
        EXPECT_NEAR(s.width, c.shown.width, 1e-9) << c.picture.width << "x" << c.picture.height;
        EXPECT_NEAR(s.height, c.shown.height, 1e-9) << c.picture.width << "x" << c.picture.height;
    }
}

// Width alone doesn't rank the classes: 828 lies between the L widths 750 and 1242 and still gives
// Other.
TEST(ThreadRowsTest, ScreenClassesAndNames)
{
    EXPECT_EQ(duelScreenClassFor({640, 960}), DuelScreenClass::S);
    EXPECT_EQ(duelScreenClassFor({640, 1136}), DuelScreenClass::S);
    EXPECT_EQ(duelScreenClassFor({750, 1334}), DuelScreenClass::L);
    EXPECT_EQ(duelScreenClassFor({1242, 2208}), DuelScreenClass::L);
    EXPECT_EQ(duelScreenClassFor({828, 1792}), DuelScreenClass::Other);
}

// A row whose avatar or picture names a scheme other than http or https asks for nothing: the
// avatar keeps its placeholder and the picture shows as one that failed.
TEST(ThreadRowsTest, OtherSchemesAreNeverAskedFor)
{
    auto row = std::make_shared<DuelDetailComListModel>(threadRow("", "javascript:alert(1)"));
    row->avatar = "file:///etc/passwd";
    auto cell = std::make_shared<DuelDetailTableViewCell>();
    cell->setFrame({0, 0, 375, 195});
    cell->setDuelDetailComModel(row);
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->avatarImageView()->imageUrl(), "");
    EXPECT_EQ(cell->avatarImageView()->image(), kit::Image::named("avatar_holder.png"));
    EXPECT_EQ(cell->postGifView()->imageUrl(), "");
    EXPECT_EQ(cell->postGifView()->image(), kit::Image::named("loading2_detail.png"));
    EXPECT_EQ(cell->arrivedPicture(), nullptr);
}

// A suite of its own, because GoogleTest doesn't let TEST and TEST_F share a suite name.
class ThreadRowsScreenTest : public ThreadFixture {};

// A reply with text and a picture gives two rows, both timed; the starter's rows carry the
// poster mark in blue after the name.
TEST_F(ThreadRowsScreenTest, RowsShowTimeNameAndPicture)
{
    openThread(seedDuel(2));
    auto cell = cellShowing("t/1.png");
    ASSERT_TRUE(cell);
    // The frame checked below depends on the picture having arrived.
    EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return cell->arrivedPicture() != nullptr; }, 10));
    EXPECT_FALSE(cell->postGifView()->isHidden());
    EXPECT_TRUE(cell->commentBackView()->isHidden());
    EXPECT_FALSE(cell->timeBgView()->isHidden());
    // seedDuel makes picture 1 60 + 1 % 5 = 61 wide and 40 high, which fits the box unscaled.
    EXPECT_EQ(cell->postGifView()->frame().size, (kit::Size {61, 40}));
    auto name = cell->nameLabel()->attributedText();
    ASSERT_TRUE(name);
    const std::string author = cell->duelDetailComModel()->name;
    EXPECT_EQ(name->string(), author + " (楼主)");
    // Attributes are indexed in UTF-16 units, so a byte count would miss for a non-ASCII name. The
    // + 2 skips the space and the bracket to land on the mark's first character.
    EXPECT_EQ(name->attributesAt(kit::utf16Length(author) + 2).foregroundColor, kit::Color::hex(0x00BAF3));

    auto visible = list().visibleCells();
    auto text = std::find_if(visible.begin(), visible.end(), [](auto& c) {
        auto row = std::dynamic_pointer_cast<DuelDetailTableViewCell>(c);
        return row && row->duelDetailComModel() && row->duelDetailComModel()->content == "r1" && row->duelDetailComModel()->emotionString.empty();
    });
    ASSERT_NE(text, visible.end());
    auto textCell = std::dynamic_pointer_cast<DuelDetailTableViewCell>(*text);
    // cellShowing lays out only the cell it returns, so this one needs its own pass before its
    // frames are read.
    textCell->layoutIfNeeded();
    EXPECT_FALSE(textCell->commentBackView()->isHidden());
    EXPECT_TRUE(textCell->postGifView()->isHidden());
    EXPECT_NEAR(textCell->commentBackView()->frame().width(), textCell->commentLabel()->frame().width() + 28, 1e-9);
}
