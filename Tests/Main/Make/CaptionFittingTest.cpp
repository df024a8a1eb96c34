/*
 * Checks how a caption is fitted into a template's rectangle, from the JSON numbers to the drawn
 * pixels. The rectangle is read from an array and scaled to a label frame, a first font size is
 * chosen for that frame, and each later change of text refits the size from the previous one. The
 * style number decides the font, the text colour and whether there is an outline. Where a size
 * depends on font metrics, the tests measure the text again instead of expecting a fixed number.
 */
#include "Kit/Core/Text.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Views/Renderer.h"
#include "Main/Make/CaptionFitting.h"
#include "Main/Support/UIUtilTool.h"
#include "Support/PictureSupport.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace mirel;
namespace fit = mirel::CaptionFitting;

namespace {

const std::string longCaption = "今天的我也是一只努力上班却还是被老板骂哭的可怜熊猫头啊"; // 27 characters

bool fitsFirst(const std::string& text, int style, float size, kit::Size box)
{
    // Only style 0 is measured in the regular font; the other styles are measured bold. The text
    // is wrapped at the box's width, so height alone decides whether it fits.
    auto font = style == 0 ? kit::Font::system(size) : kit::Font::boldSystem(size);
    return UIUtilTool::calculationTextHeightWithFont(font, text, box.width) <= box.height;
}

} // namespace

class CaptionFittingTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so each one runs in its own temporary home.
    kit::test::TemporaryHome home;
};

TEST_F(CaptionFittingTest, CaptionRectangleNeedsFourNumbers)
{
    // An empty rect means the array is refused. Numbers after the fourth are ignored, while a
    // string among the first four refuses the whole array, even one that reads as a number.
    struct Case {
        const char* json;
        std::optional<std::array<float, 4>> rect;
    } cases[] = {
        {"[40, 100, 240, 160]", std::array<float, 4> {40, 100, 240, 160}},
        {"[12.5, 178, 228, 230, 9]", std::array<float, 4> {12.5f, 178, 228, 230}},
        {"[40, 100, 240]", std::nullopt},
        {"[]", std::nullopt},
        {"[40, \"100\", 240, 160]", std::nullopt},
        {"null", std::nullopt},
        {"{\"x\": 1}", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fit::rectangleFromArray(kit::Json::parse(c.json)), c.rect) << c.json;
}

TEST_F(CaptionFittingTest, RectangleIsReadInTemplatePixels)
{
    // 640 pixels delivered as 320 points at scale 2, shown 320 points wide.
    EXPECT_EQ(fit::labelFrame({40, 100, 240, 160}, 320, 320, 2), (kit::Rect {20, 50, 100, 30}));
    // The sample server's animated template: 240 pixels at scale 2 shown 375 wide.
    kit::Rect r = fit::labelFrame({12, 178, 228, 230}, 375, 120, 2);
    // 120 points at scale 2 are 240 pixels, so the factor is 375 / 240 and the left edge lands at
    // 18.75. The height uses 230 - 178 = 52 pixels and comes to 81.25.
    EXPECT_DOUBLE_EQ(r.x(), 12 * 375 / 240.0);
    EXPECT_DOUBLE_EQ(r.height(), 52 * 375 / 240.0);
    // A picture of no width gives an empty frame, not a division by zero.
    EXPECT_EQ(fit::labelFrame({1, 2, 3, 4}, 320, 0, 2), (kit::Rect {0, 0, 0, 0}));
}

// The first size: the largest whole size from 100 down that fits wrapped, else 10.
TEST_F(CaptionFittingTest, FirstSizeTable)
{
    // A size is given exactly only where the result is a limit of the range, 10 or 100. The other
    // cases depend on font metrics and leave it empty.
    struct Case {
        const char* name;
        kit::Size box;
        std::string text;
        int style;
        std::optional<float> exactly;
    } cases[] = {
        {"empty text", {200, 60}, "", 0, 100.0f},
        {"short caption in a tall rectangle", {300, 200}, "好", 0, 100.0f},
        {"one character", {200, 50}, "好", 2, std::nullopt},
        {"long Chinese caption", {225, 54}, longCaption, 0, std::nullopt},
        {"long caption, bold measure", {225, 54}, longCaption, 1, std::nullopt},
        {"tiny rectangle", {8, 8}, "我太难了", 0, 10.0f},
    };
    for (const auto& c : cases) {
        float size = fit::firstFontSize(c.box, c.text, c.style);
        EXPECT_GE(size, 10) << c.name;
        EXPECT_LE(size, 100) << c.name;
        if (c.exactly) {
            EXPECT_EQ(size, *c.exactly) << c.name;
            // The neighbour check below cannot serve at the limits: at 100 the next size may fit
            // as well, and at 10 the text may not fit at all.
            continue;
        }
        EXPECT_TRUE(fitsFirst(c.text, c.style, size, c.box)) << c.name << " at " << size;
        // This size fits and the next whole one does not, which together make it the largest that
        // fits.
        EXPECT_FALSE(fitsFirst(c.text, c.style, size + 1, c.box)) << c.name << ": " << size + 1 << " fits too";
    }
    // Style 1 is measured bold but drawn regular, so what is drawn fits as well.
    float bold = fit::firstFontSize({225, 54}, longCaption, 1);
    EXPECT_TRUE(fit::fitsBox(longCaption, 1, bold, {225, 54}));
    EXPECT_FALSE(fit::drawnFont(1, 20).isBold());
    EXPECT_TRUE(fit::drawnFont(2, 20).isBold());
    EXPECT_TRUE(fit::drawnFont(3, 20).isBold());
    // A style number outside the known ones is drawn in the regular font.
    EXPECT_FALSE(fit::drawnFont(7, 20).isBold());
}

TEST_F(CaptionFittingTest, RefitStepTable)
{
    // Growth goes 2 at a time, so 20 becomes 22. From 99 the step would give 101, but a label 50
    // wide holds the size to 50. The last two cases show that 10 is returned even when the label
    // is too small for it.
    struct Case {
        const char* name;
        float current;
        std::string text;
        int style;
        kit::Size label;
        float expected;
    } cases[] = {
        {"one line shorter than the label grows by 2", 20, "好", 0, {300, 100}, 22},
        {"empty text grows by 2", 30, "", 2, {100, 50}, 32},
        {"growth stops at the label's width", 99, "好", 0, {50, 500}, 50},
        {"never above 100", 100, "好", 0, {1000, 1000}, 100},
        {"never below 10", 10, "好", 0, {5, 5}, 10},
        {"never below 10, even from nothing", 0, "好", 0, {0, 0}, 10},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fit::refitFontSize(c.current, c.text, c.style, c.label), c.expected) << c.name;

    // Taller than the label: smaller, and no larger than the largest size that fits.
    float shrunk = fit::refitFontSize(40, "好", 0, {300, 30});
    // One step of 2 down from 40 would give 38. The result must be below that, so shrinking goes
    // straight to a size that fits instead of taking one step per call.
    EXPECT_LT(shrunk, 38);
    EXPECT_TRUE(fit::fitsBox("好", 0, shrunk, {300, 30}));
    EXPECT_FALSE(fit::fitsBox("好", 0, shrunk + 1, {300, 30}));
}

// Typing a long caption one character at a time: after every keystroke the wrapped caption is
// inside the label, in the font the label draws with (the one engine for both).
TEST_F(CaptionFittingTest, TypedCaptionNeverOverflowsItsLabel)
{
    for (int style : {0, 1, 2, 3}) {
        const kit::Size label {225, 54};
        // The size is carried through the loop: every refit starts from the result of the
        // keystroke before, beginning with the size for an empty caption.
        float size = fit::firstFontSize(label, "", style);
        std::string typed;
        // The caption is split into whole characters, since cutting a multi-byte Chinese character
        // would leave invalid UTF-8 in the typed text.
        for (const auto& ch : kit::utf8Characters(longCaption)) {
            typed += ch;
            size = fit::refitFontSize(size, typed, style, label);
            ASSERT_GE(size, 10);
            ASSERT_LE(size, 100);
            EXPECT_TRUE(fit::fitsBox(typed, style, size, label)) << "style " << style << " \"" << typed << "\" at " << size;
            // A real label repeats the check with the font it draws with, so fitsBox is not the
            // only judge of its own answer.
            kit::Label drawn(kit::Rect {0, 0, label.width, label.height});
            drawn.setNumberOfLines(0);
            drawn.setFont(fit::drawnFont(style, size));
            drawn.setText(typed);
            EXPECT_LE(drawn.sizeThatFits(label).height, std::ceil(label.height)) << typed;
        }
    }
}

TEST_F(CaptionFittingTest, OutlinedStylesDrawARealOutline)
{
    // Styles other than 2 and 3 get no outlined text, and the caller receives an empty result.
    EXPECT_FALSE(fit::outlinedText("x", kit::Font::system(20), 0));
    EXPECT_FALSE(fit::outlinedText("x", kit::Font::system(20), 1));
    EXPECT_FALSE(fit::outlinedText("x", kit::Font::system(20), 4));
    EXPECT_EQ(fit::textColor(0), kit::Color::black());
    EXPECT_EQ(fit::textColor(1), kit::Color::white());
    EXPECT_EQ(fit::textColor(2), kit::Color::white());
    EXPECT_EQ(fit::textColor(3), kit::Color::black());
    // An unknown style has no colour at all, not a default one.
    EXPECT_FALSE(fit::textColor(-1));

    for (int style : {2, 3}) {
        auto text = fit::outlinedText("我太难了", kit::Font::boldSystem(40), style);
        ASSERT_TRUE(text);
        auto attrs = text->attributesAt(0);
        // The width is negative, and the pixel counts below expect the fill and the outline to
        // show together with it.
        EXPECT_EQ(attrs.strokeWidth, -3.0);
        EXPECT_EQ(attrs.foregroundColor, style == 2 ? kit::Color::white() : kit::Color::black());
        EXPECT_EQ(attrs.strokeColor, style == 2 ? kit::Color::black() : kit::Color::white());

        // Drawn on a grey ground, the fill colour and the outline colour both show.
        kit::Label label(kit::Rect {0, 0, 200, 60});
        // Grey is neither of the two counted colours, so the ground adds nothing to either count.
        label.setBackgroundColor(kit::Color::gray(0.5));
        label.setAttributedText(*text);
        auto picture = kit::Renderer::snapshot(label, 1);
        int white = 0, black = 0;
        const kit::Bitmap& b = picture->bitmap();
        for (int y = 0; y < b.height; ++y) {
            for (int x = 0; x < b.width; ++x) {
                // The mask drops the alpha byte and leaves RGB. Each comparison then adds 1 for an
                // exact match, so blended pixels along the glyph edges count for neither colour.
                std::uint32_t p = kit::test::pixelAt(b, x, y) & 0xFFFFFF;
                white += p == 0xFFFFFF;
                black += p == 0x000000;
            }
        }
        EXPECT_GT(white, 50) << "style " << style;
        EXPECT_GT(black, 50) << "style " << style;
    }
}
