/*
 * Checks the heights and contents of the rows in a discussion thread against small threads built
 * in memory, with no server or page. DiscussHeights turns a thread, a kind, a section, a row and a
 * width into a height. Section 0 is the head post, and section n is floors[n-1], whose row 0 is
 * its author row and whose row r is lines[r-1]. The cell tests fill real cells from the same
 * models, so measured heights and drawn labels have to agree. The measuring counter is shared by
 * the whole process, which is why it is read as a difference.
 */
#include "Kit/Core/Text.h"
#include "Kit/Graphics/TextLayout.h"
#include "Main/Discuss/DisCussCommentTableViewCell.h"
#include "Main/Discuss/DisCussCommentTextTableViewCell.h"
#include "Main/Discuss/DisCussTopTableViewCell.h"
#include "Main/Discuss/DiscussThread.h"
#include "Main/Support/Common.h"
#include "Main/Support/TextMeasuring.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace mirel;

namespace {
// Leaves emotionsStr unset, which is what makes the line a text row; even an empty text is then
// measured as text and not given the picture height.
std::shared_ptr<DisCussPicCommentModel> textLine(std::string text)
{
    auto line = std::make_shared<DisCussPicCommentModel>();
    line->commentStr = std::move(text);
    return line;
}
std::shared_ptr<DisCussPicCommentModel> pictureLine(std::string path)
{
    auto line = std::make_shared<DisCussPicCommentModel>();
    line->emotionsStr = std::move(path);
    return line;
}
// Computes the expected text height without going through DiscussHeights, so a wrong font or width
// there shows up as a difference. The callers pass 297 for a table 375 wide, that is 78 points
// less than the row.
double measured17(const std::string& text, double width)
{
    kit::TextAttributes font;
    font.font = systemFont(17);
    return heightWithConstrainedWidth(kit::AttributedString(text, font), width);
}
} // namespace

class DiscussRowsTest : public ::testing::Test {
protected:
    kit::test::TemporaryHome home;
};

TEST_F(DiscussRowsTest, RowHeightsTable)
{
    DiscussThread thread;
    thread.head = std::make_shared<DisCussPostTopModel>();
    thread.head->titleStr = "来斗图";
    thread.headLines = {pictureLine("a.png")};
    // One floor with a text, a picture and an empty text gives section 1 the rows 1, 2 and 3 after
    // its author row 0.
    thread.floors.push_back({std::make_shared<DisCussPostTopModel>(), {textLine("一行字"), pictureLine("b.png"), textLine("")}});
    const double W = 375;
    // The title wraps at 345, the row width less 30, and the remaining 58 points are fixed.
    const double headNoBody = heightWithConstrainedWidth(DiscussHeights::headPostText(*thread.head), W - 30) + 58;

    // For example {3, 1, 2} means floors[0].lines[1], the picture b.png, hence 125. Section 2 has
    // no floor behind it and still answers 125 instead of reading past the vector. Kinds 1 and 4
    // give 148 for a head row and a reply row alike, so there the thread's contents don't count.
    struct Case {
        long kind;
        std::size_t section, row;
        double height;
    } cases[] = {
        {3, 0, 0, headNoBody},
        {3, 0, 1, 125},
        {3, 1, 0, 50},
        {3, 1, 1, measured17("一行字", 297) + 5},
        {2, 1, 1, measured17("一行字", 297) + 5},
        {3, 1, 2, 125},
        {3, 1, 3, measured17("", 297) + 5},
        {3, 2, 1, 125}, // past the floors
        {1, 0, 0, 148},
        {4, 1, 1, 148},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.section << "," << c.row);
        EXPECT_DOUBLE_EQ(DiscussHeights::row(thread, c.kind, c.section, c.row, W), c.height);
    }
    // Guards the table above: if measuring returned 0, the text rows would still match with a bare
    // 5 points.
    EXPECT_GT(measured17("一行字", 297), 0);
    // A thread whose head is null must be answered with 148, not dereferenced.
    EXPECT_DOUBLE_EQ(DiscussHeights::row(DiscussThread {}, 3, 0, 0, W), 148);
    // A body adds its lines and 10 points of paragraph spacing.
    thread.head->contentStr = "求大佬们支援";
    // Strictly more than 10 points are gained, since the body's own lines come on top of the
    // spacing.
    EXPECT_GT(DiscussHeights::row(thread, 3, 0, 0, W), headNoBody + 10);

    EXPECT_DOUBLE_EQ(DiscussHeights::header(1), 48);
    EXPECT_GT(DiscussHeights::header(0), 0);
    // Sections past the first floor have practically no header; the bound accepts exact zero as
    // well as a tiny positive height.
    EXPECT_LT(DiscussHeights::header(2), 1e-30);
    EXPECT_DOUBLE_EQ(DiscussHeights::footer(0), 53);
    EXPECT_DOUBLE_EQ(DiscussHeights::footer(7), 53);
}

TEST_F(DiscussRowsTest, PictureFitsTheSquare)
{
    // The scale is the smallest of 1, 120/w and 120/h. 240x120 is halved to 120x60, 80x300 is
    // scaled by 0.4 to 32x120, and 100x80 stays as it is because small pictures are not enlarged.
    // 121x40 shows that the shorter side is not rounded. The origin stays at 63, 5 for every size.
    struct Case {
        double w, h, fw, fh;
    } cases[] = {{240, 120, 120, 60}, {80, 300, 32, 120}, {100, 80, 100, 80}, {200, 200, 120, 120}, {120, 120, 120, 120}, {121, 40, 120, 40 * 120 / 121.0}};
    for (const Case& c : cases) {
        kit::Rect f = DisCussCommentTableViewCell::fittedFrame({c.w, c.h});
        EXPECT_EQ(f, (kit::Rect {63, 5, c.fw, c.fh})) << c.w << "x" << c.h;
    }
}

TEST_F(DiscussRowsTest, LocalFloorsLeaveByIdentityEvenWithEqualLines)
{
    // Two floors with equal (empty) line lists: only the local one leaves, headers stay with their lines.
    DiscussFloor server1 {std::make_shared<DisCussPostTopModel>(), {}};
    // Holds the same values as server1, so only the address of its top model tells the two apart.
    DiscussFloor own {std::make_shared<DisCussPostTopModel>(), {}};
    DiscussFloor server2 {std::make_shared<DisCussPostTopModel>(), {textLine("x")}};
    std::vector<DiscussFloor> floors {server1, own, server2};
    DiscussFloor gone {std::make_shared<DisCussPostTopModel>(), {}}; // no longer shown: skipped
    // The list names a floor that is absent before the one to remove, so a miss must neither stop
    // the pass nor take a lookalike. Three floors become two, in their old order.
    removeFloorsByIdentity(floors, {gone, own});
    ASSERT_EQ(floors.size(), 2u);
    EXPECT_EQ(floors[0].top, server1.top);
    EXPECT_EQ(floors[1].top, server2.top);
    EXPECT_EQ(floors[1].lines.size(), 1u);
}

#include "Main/Discuss/DisCussCommentTopTableViewCell.h"
#include "Main/Discuss/DisCussTopTableViewCell.h"

TEST_F(DiscussRowsTest, HeaderCellsShowTagsMarksAndFloors)
{
    auto post = std::make_shared<DisCussPostTopModel>();
    post->titleStr = "求图";
    post->contentStr = "正文";
    post->commenterName = "楼主";
    post->commenterRole = "founder";
    // Each of the three flags adds one mark and a space before the title. The bare post below sets
    // none of them and still gets a single mark.
    post->isTop = post->isEssence = post->isDisCuss = true;
    DisCussTopTableViewCell head(kit::TableViewCellStyle::Default, DisCussTopTableViewCell::reuseIdentifier);
    head.setDisCussTopModel(post);
    const std::string attach = kit::AttributedString::attachmentCharacter;
    EXPECT_EQ(head.topTitleLabel()->attributedText()->string(), attach + " " + attach + " " + attach + " 求图");
    EXPECT_EQ(head.nickNameLabel()->attributedText()->string(), attach + " 楼主(楼主)");
    EXPECT_EQ(head.postCommentLabel()->attributedText()->string(), "正文");
    // A post without a body clears the body an earlier post left.
    auto bare = std::make_shared<DisCussPostTopModel>();
    bare->titleStr = "另一帖";
    head.setDisCussTopModel(bare);
    EXPECT_EQ(head.topTitleLabel()->attributedText()->string(), attach + " 另一帖");
    EXPECT_TRUE(head.postCommentLabel()->text().empty());
    // After clearing, the attributed text may be null or empty; either counts as cleared.
    EXPECT_FALSE(head.postCommentLabel()->attributedText() && !head.postCommentLabel()->attributedText()->empty());

    auto floor = std::make_shared<DisCussPostTopModel>();
    floor->commenterName = "路人";
    floor->commenterRole = "assist";
    floor->floor = 12;
    // With neither flag set, the role "assist" adds nothing to the name and the floor number stays
    // out of the time line.
    floor->postTime = 0;
    DisCussCommentTopTableViewCell cell(kit::TableViewCellStyle::Default, DisCussCommentTopTableViewCell::reuseIdentifier);
    cell.setDisCussTopModel(floor);
    EXPECT_EQ(cell.nickNameLabel()->attributedText()->string(), "路人");
    EXPECT_FALSE(cell.postTimeLabel()->attributedText()->string().starts_with("12楼"));
    // The same model is changed in place, so the cell has to be given it again to rebuild its
    // labels. Both flags are set together; the checks below don't tell which one brings the suffix
    // and which the floor number.
    floor->isManager = true;
    floor->isDisCuss = true;
    cell.setDisCussTopModel(floor);
    EXPECT_EQ(cell.nickNameLabel()->attributedText()->string(), "路人(楼主)");
    EXPECT_TRUE(cell.postTimeLabel()->attributedText()->string().starts_with("12楼 "));
}

// The head post's row, as high as the page measures it, shows the whole title and the whole
// body above the author line, at every phone width, for bodies of one to many lines.
TEST_F(DiscussRowsTest, HeadPostShowsItsWholeBodyInTheMeasuredRow)
{
    const std::string sentence = "欢迎来到斗图社区！请遵守社区公约：不发违规图片，不人身攻击，尊重原创。违反者将被禁言。";
    for (double W : {320.0, 375.0, 414.0}) {
        for (int repeat : {1, 2, 5}) {
          for (bool top : {false, true}) {
            SCOPED_TRACE(testing::Message() << W << " x" << repeat << (top ? " top" : ""));
            DiscussThread thread;
            thread.head = std::make_shared<DisCussPostTopModel>();
            thread.head->titleStr = "社区公约：友善斗图，快乐你我";
            thread.head->isTop = top;
            thread.head->isDisCuss = true;
            for (int i = 0; i < repeat; ++i)
                thread.head->contentStr += sentence;
            // The cell gets exactly the height the page would give it, so a measurement that
            // disagrees with the cell's layout cuts the body here.
            const double height = DiscussHeights::row(thread, 3, 0, 0, W);
            auto cell = std::make_shared<DisCussTopTableViewCell>(kit::TableViewCellStyle::Default, "disCussTopCell");
            cell->setFrame({0, 0, W, height});
            cell->setDisCussTopModel(thread.head);
            cell->layoutIfNeeded();
            const auto body = cell->postCommentLabel()->attributedText();
            ASSERT_TRUE(body);
            // Dropping the paragraph style gives the height of the bare lines, a lower bound the
            // label must reach whatever spacing it uses. The attributes of the first character
            // stand for the whole body.
            kit::TextAttributes noSpacing = body->attributesAt(0);
            noSpacing.paragraphStyle.reset();
            const double needed = heightWithConstrainedWidth(kit::AttributedString(body->string(), noSpacing), W - 30);
            EXPECT_GE(cell->postCommentLabel()->frame().height() + 0.5, needed) << "the body is cut";
            // A label shows no more lines than its height holds in its own font's line height.
            kit::TextLayout::Options wrap;
            wrap.width = W - 30;
            const int lines = kit::TextLayout(*body, wrap).lineCount();
            const auto& label = *cell->postCommentLabel();
            // The small addend keeps a quotient such as 2.9999999 from being floored to 2 when
            // three lines fit exactly.
            EXPECT_GE(static_cast<int>(std::floor(label.frame().height() / label.font().lineHeight() + 1e-6)), lines) << "the last lines give way to an ellipsis";
            EXPECT_GE(cell->postCommentLabel()->frame().y(), cell->topTitleLabel()->frame().maxY());
            // The bottom 48 points of the row belong to the author line; half a point is allowed
            // for rounding.
            EXPECT_LE(cell->postCommentLabel()->frame().maxY(), height - 48 + 0.5) << "the body runs under the author line";
          }
        }
    }
}

// A reply far longer than a row can show (144 KB, or the 16 MB the server accepts) shows its
// beginning and "…" and is measured as that, while its model keeps every byte; reloading the
// table measures no reply text twice at the same width.
TEST_F(DiscussRowsTest, AHugeReplyIsCutForItsRowAndEachTextMeasuredOnce)
{
    const std::string sentence = "这张图太好笑了，收藏了！"; // 12 characters
    // Appends whole sentences until the size is reached, so no character is split and the result
    // may run over. A sentence is 36 bytes in UTF-8: 144 KB is exactly 4096 of them, while 16 MB
    // ends 8 bytes over.
    auto repeated = [&](std::size_t bytes) {
        std::string text;
        while (text.size() < bytes)
            text += sentence;
        return text;
    };
    const std::string big = repeated(144 * 1024), huge = repeated(16 * 1024 * 1024);
    // Divides units by 12 to get sentences, then multiplies by bytes per sentence. This hits the
    // bound exactly only while the bound is a multiple of 12, which the assertion after it checks.
    const std::string exact = repeated(DiscussHeights::kMaxShownTextUnits / 12 * sentence.size());
    ASSERT_EQ(kit::utf16Length(exact), DiscussHeights::kMaxShownTextUnits);
    const std::string shown = DiscussHeights::shownReplyText(huge);
    // The extra unit is the ellipsis, which is one UTF-16 unit but several bytes, so the prefix
    // check below strips it by its byte size.
    EXPECT_EQ(kit::utf16Length(shown), DiscussHeights::kMaxShownTextUnits + 1);
    EXPECT_TRUE(shown.ends_with("…"));
    EXPECT_TRUE(huge.starts_with(shown.substr(0, shown.size() - std::string("…").size())));
    // Both texts repeat the same sentence, so cutting them at the same bound gives identical
    // strings.
    EXPECT_EQ(DiscussHeights::shownReplyText(big), shown);
    EXPECT_EQ(DiscussHeights::shownReplyText(exact), exact) << "a text of exactly the bound is whole";
    EXPECT_EQ(DiscussHeights::shownReplyText("一行字"), "一行字");

    DiscussThread thread;
    thread.head = std::make_shared<DisCussPostTopModel>();
    thread.floors.push_back({std::make_shared<DisCussPostTopModel>(), {textLine(huge), textLine("一行字"), textLine(big), pictureLine("b.png")}});
    const double W = 375;
    const std::size_t before = DiscussHeights::replyTextMeasureCount();
    const double hugeRow = DiscussHeights::row(thread, 3, 1, 1, W);
    EXPECT_DOUBLE_EQ(hugeRow, measured17(shown, 297) + 5);
    EXPECT_DOUBLE_EQ(DiscussHeights::row(thread, 3, 1, 3, W), hugeRow) << "cut alike, measured alike";
    EXPECT_DOUBLE_EQ(DiscussHeights::row(thread, 3, 1, 2, W), measured17("一行字", 297) + 5);
    const std::size_t firstPass = DiscussHeights::replyTextMeasureCount() - before;
    // Rows 1 and 3 share the cut text and row 2 has its own, so three rows cost at most two
    // measurements.
    EXPECT_LE(firstPass, 2u) << "the two cut replies share one text";
    for (int reload = 0; reload < 3; ++reload)
        for (std::size_t row = 0; row <= 4; ++row)
            (void)DiscussHeights::row(thread, 3, 1, row, W);
    // Fifteen further calls, including the author row and the picture row, must leave the counter
    // where it was.
    EXPECT_EQ(DiscussHeights::replyTextMeasureCount() - before, firstPass) << "a reload measures again";
    (void)DiscussHeights::row(thread, 3, 1, 1, 320);
    // The remembered height belongs to a text and a width together; reusing the one for 375 at 320
    // would give a wrong row.
    EXPECT_EQ(DiscussHeights::replyTextMeasureCount() - before, firstPass + 1) << "another width is measured afresh";

    DisCussCommentTextTableViewCell cell(kit::TableViewCellStyle::Default, DisCussCommentTextTableViewCell::reuseIdentifier);
    cell.setDisCussComModel(thread.floors[0].lines[0]);
    EXPECT_EQ(cell.commentTestLabel()->text(), shown);
    EXPECT_EQ(thread.floors[0].lines[0]->commentStr.size(), huge.size()) << "the model keeps the whole reply";
}
