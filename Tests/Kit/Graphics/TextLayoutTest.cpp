/*
 * Checks text measurement, wrapping, line limits, attributed runs, stroking and caret geometry by
 * laying out short strings and comparing sizes, line counts or drawn pixels. The first two tests
 * stop at once without the pinned faces, because their expectations hold only for those fonts. The
 * others mostly derive what they expect from the font's own line height or point size.
 * Fontconfig's current configuration is shared by the whole process, while layouts and images are
 * built afresh in each test.
 */
#include "Kit/Graphics/Canvas.h"
#include "Kit/Graphics/FontLibrary.h"
#include "Kit/Graphics/TextLayout.h"
#include "Kit/Testing/Snapshot.h"

#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>

#include <string>

using namespace kit;

// The pinned configuration is the process's current one, so Pango's start-up load of
// fontconfig's default set-up (the system's configuration files and font caches) finds it and
// reads nothing; that load used to cost every process about 10 ms before its first text.
TEST(TextLayout, FontconfigHoldsOnlyThePinnedFaces)
{
    ASSERT_TRUE(FontLibrary::shared().hasPinnedFaces());
    // Measuring first makes the text stack choose a font, so the sets inspected below are in the
    // state they have after real use.
    EXPECT_GT(TextLayout::singleLineSize("提示", Font::system(15)).width, 0);
    FcConfig* current = FcConfigGetCurrent();
    // Fontconfig keeps faces found through its configuration apart from those the application
    // adds; a set that was never created comes back null, which counts as empty here.
    FcFontSet* system = FcConfigGetFonts(current, FcSetSystem);
    EXPECT_EQ(system ? system->nfont : 0, 0) << "the system's faces are loaded";
    FcFontSet* pinned = FcConfigGetFonts(current, FcSetApplication);
    ASSERT_TRUE(pinned);
    // With an empty set the loop below would check nothing and still pass.
    ASSERT_GT(pinned->nfont, 0);
    for (int i = 0; i < pinned->nfont; ++i) {
        // The string belongs to the pattern and must not be freed.
        FcChar8* file = nullptr;
        ASSERT_EQ(FcPatternGetString(pinned->fonts[i], FC_FILE, 0, &file), FcResultMatch);
        EXPECT_NE(std::string(reinterpret_cast<const char*>(file)).find("NotoSansCJK"), std::string::npos) << file;
    }
}

// Measured once from the pinned faces (Noto Sans CJK SC from fonts-noto-cjk) with hinting off;
// every machine with the same packages gives the same numbers.
TEST(TextLayout, MeasuresTheCheckedInTable)
{
    ASSERT_TRUE(FontLibrary::shared().hasPinnedFaces());
    struct Row {
        const char* text;
        double size;
        bool bold;
        double width; // negative: one line
        double expectWidth, expectHeight;
    };
    // Heights are whole lines: 19 full-width characters at 15 points take 285 points, so a width
    // of 265 gives two lines, 2 x 21.721 = 43.441 after rounding. The wrapped rows leave
    // expectWidth at 0 because only their height is compared.
    const Row rows[] = {
        {"最多只能选择8张图片", 15, false, -1, 143.325, 21.721},
        {"热门", 15, true, -1, 30.000, 21.721},
        {"提示", 18, true, -1, 36.000, 26.063},
        {"Hello, world", 17, false, -1, 95.930, 24.616},
        {"Mirel 斗图 2016", 13, false, -1, 90.610, 18.824},
        {"网络不给力，请检查网络设置后再试一次吧", 15, false, 265, 0, 43.441},
        {"The quick brown fox jumps over the lazy dog", 15, false, 100, 0, 86.883},
    };
    for (auto& r : rows) {
        SCOPED_TRACE(r.text);
        Font f = r.bold ? Font::boldSystem(r.size) : Font::system(r.size);
        if (r.width < 0) {
            Size s = TextLayout::singleLineSize(r.text, f);
            EXPECT_NEAR(s.width, r.expectWidth, 0.002);
            EXPECT_NEAR(s.height, r.expectHeight, 0.002);
        } else {
            EXPECT_NEAR(TextLayout::heightForWidth(r.text, f, r.width), r.expectHeight, 0.002);
        }
    }
    // A line is 1.448 em high.
    EXPECT_NEAR(Font::system(15).lineHeight() / 15, 1.448, 0.001);
}

TEST(TextLayout, WrapsChineseBetweenCharactersAndLatinAtWords)
{
    Font f = Font::system(15);
    double line = f.lineHeight();
    // Ten Chinese characters of 15 points need two lines at 100 points.
    EXPECT_NEAR(TextLayout::heightForWidth("一二三四五六七八九十", f, 100), 2 * line, 0.01);
    // A Latin word is not split while it fits on a line of its own.
    TextLayout::Options o;
    o.width = 60;
    // The only break is at the space, giving "abc" and "defghij".
    TextLayout words("abc defghij", f, Color::black(), o);
    EXPECT_EQ(words.lineCount(), 2);
    // Empty text measures exactly zero, not one blank line high.
    EXPECT_EQ(TextLayout::heightForWidth("", f, 100), 0);
    EXPECT_EQ(TextLayout::singleLineSize("", f), (Size {0, 0}));
}

TEST(TextLayout, LimitsLinesWithOrWithoutAnEllipsis)
{
    Font f = Font::system(15);
    // Six 15-point characters fit in 100 points, so these 30 would fill five lines and the limit
    // of two really cuts text off.
    std::string text = "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十";
    TextLayout::Options o;
    o.width = 100;
    o.maximumLines = 2;
    o.lineBreakMode = LineBreakMode::TruncateTail;
    TextLayout truncated(text, f, Color::black(), o);
    EXPECT_EQ(truncated.lineCount(), 2);
    EXPECT_NEAR(truncated.size().height, 2 * f.lineHeight(), 0.01);
    // Width and line limit carry over from the truncated case; only the mode changes, and the
    // height must stay the same.
    o.lineBreakMode = LineBreakMode::WordWrap;
    TextLayout clipped(text, f, Color::black(), o);
    EXPECT_EQ(clipped.lineCount(), 2);
    EXPECT_NEAR(clipped.size().height, 2 * f.lineHeight(), 0.01);
}

TEST(TextLayout, AttributedTextTakesFontsAttachmentsAndParagraphSpacing)
{
    TextAttributes big;
    big.font = Font::system(30);
    TextAttributes small;
    small.font = Font::system(10);
    AttributedString mixed("大", big);
    mixed.append("小", small);
    // The tallest run sets the line height, while the widths add up: 30 + 10 = 40.
    EXPECT_NEAR(TextLayout::measure(mixed).height, Font::system(30).lineHeight(), 0.01);
    EXPECT_NEAR(TextLayout::measure(mixed).width, 40, 0.01);

    auto picture = Canvas::makeImage({30, 19}, 2, [](Canvas& c) { c.fill(Color::red()); });
    AttributedString tagged = AttributedString::withAttachment({picture, {0, -4, 30, 19}});
    TextAttributes plain;
    plain.font = Font::system(15);
    tagged.append(" 话题", plain);
    Size withTag = TextLayout::measure(tagged);
    Size without = TextLayout::singleLineSize(" 话题", Font::system(15));
    // The attachment advances the line by its 30-point width, like a glyph.
    EXPECT_NEAR(withTag.width, without.width + 30, 0.01);

    ParagraphStyle spaced;
    spaced.paragraphSpacing = 10;
    TextAttributes para = plain;
    para.paragraphStyle = spaced;
    Size two = TextLayout::measure(AttributedString("第一段\n第二段", para));
    // The spacing is added once, between the two paragraphs and not after the last: 2 x 21.72 + 10
    // = 53.44.
    EXPECT_NEAR(two.height, 2 * Font::system(15).lineHeight() + 10, 0.01);
}

TEST(TextLayout, StrokedTextDrawsAnOutlineAroundHollowLetters)
{
    TextAttributes fillOnly;
    fillOnly.font = Font::boldSystem(40);
    fillOnly.foregroundColor = Color::white();
    // The white foreground is copied too, so any fill drawn by mistake in the hollow case would
    // show up as white pixels.
    TextAttributes hollow = fillOnly;
    hollow.strokeColor = Color::black();
    hollow.strokeWidth = 3.0; // positive: outline only
    TextAttributes both = hollow;
    both.strokeWidth = -3.0;  // negative: fill, then outline
    auto draw = [](const TextAttributes& a) {
        return Canvas::makeImage({60, 60}, 1, [&](Canvas& c) {
            // Mid-grey lies 0.5 from both black and white, far beyond the 0.1 tolerance used for
            // counting, so the background is never counted as either.
            c.fill(Color::gray(0.5));
            c.drawText(TextLayout(AttributedString("口", a)), {0, 0});
        });
    };
    auto countNear = [](const Image& img, Color target) {
        int n = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 60; ++x) {
                // Samples the pixel's centre; the image has scale 1, so 60 by 60 points are 60 by
                // 60 pixels.
                Color c = driver::pixelAt(img, {x + 0.5, y + 0.5});
                // Blended edge pixels match neither colour, which is why the expectations below
                // are loose bounds instead of exact counts.
                if (std::abs(c.r - target.r) < 0.1 && std::abs(c.g - target.g) < 0.1 && std::abs(c.b - target.b) < 0.1)
                    ++n;
            }
        return n;
    };
    auto filled = draw(fillOnly), outlined = draw(hollow), stroked = draw(both);
    EXPECT_GT(countNear(*filled, Color::white()), 50);
    EXPECT_EQ(countNear(*filled, Color::black()), 0);
    EXPECT_GT(countNear(*outlined, Color::black()), 30);
    EXPECT_LT(countNear(*outlined, Color::white()), 5);
    EXPECT_GT(countNear(*stroked, Color::black()), 30);
    EXPECT_GT(countNear(*stroked, Color::white()), 20);
}

TEST(TextLayout, CaretPositionsFollowTheText)
{
    TextLayout layout("ab中", Font::system(15), Color::black());
    // Indices count characters, not UTF-8 bytes: the string has five bytes, yet index 3 is its
    // end.
    EXPECT_EQ(layout.caretRect(0).x(), 0);
    EXPECT_NEAR(layout.caretRect(3).x(), layout.size().width, 0.01);
    EXPECT_GT(layout.caretRect(3).height(), 15);
    // Points beyond either side of the line resolve to the nearest end of the text.
    EXPECT_EQ(layout.indexAtPoint({1000, 5}), 3u);
    EXPECT_EQ(layout.indexAtPoint({-5, 5}), 0u);
}
