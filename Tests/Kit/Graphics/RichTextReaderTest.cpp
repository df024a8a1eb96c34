#include "Kit/Core/Files.h"
#include "Kit/Core/Paths.h"
#include "Kit/Core/Text.h"
#include "Kit/Graphics/RichTextReader.h"

#include <gtest/gtest.h>

using namespace kit;
using namespace std::string_literals;

namespace {

TextAttributes pageDefaults()
{
    TextAttributes a;
    a.font = Font::system(15);
    a.foregroundColor = Color::rgb255(50, 50, 50);
    return a;
}

// The text of the run that holds `piece`.
TextAttributes attributesOf(const AttributedString& text, const std::string& piece)
{
    auto at = text.string().find(piece);
    EXPECT_NE(at, std::string::npos) << piece;
    return text.attributesAt(utf16Length(text.string().substr(0, at)));
}

} // namespace

TEST(RichTextReader, ReadsParagraphsBoldSizesColoursAndEscapes)
{
    const std::string rtf = R"({\rtf1\ansi\ansicpg936\deff0{\fonttbl{\f0\fnil System;}}
{\colortbl ;\red65\green190\blue115;\red255\green0\blue0;}
\pard\plain\f0\fs30 {\b\fs36\cf1 Title}\par
plain \b bold\b0  back {\cf2 red} \{x\}\\\par
\u27426?\u-28722? \uc0\u20320\u22909 \uc1\u-10179?\u-8704?\'e9\tab end\line last}
)";
    auto read = RichTextReader::read(rtf, pageDefaults());
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->string(), "Title\nplain bold back red {x}\\\n欢迎 你好😀é\tend\nlast");

    auto title = attributesOf(*read, "Title");
    EXPECT_EQ(title.font, Font::boldSystem(18));
    EXPECT_EQ(title.foregroundColor, Color::rgb255(65, 190, 115));
    EXPECT_EQ(attributesOf(*read, "plain").font, Font::system(15)) << "the group's look ends with the group";
    EXPECT_EQ(attributesOf(*read, "plain").foregroundColor, Color::rgb255(50, 50, 50)) << "no colour: the caller's";
    EXPECT_EQ(attributesOf(*read, "bold").font, Font::boldSystem(15));
    EXPECT_EQ(attributesOf(*read, "back").font, Font::system(15));
    EXPECT_EQ(attributesOf(*read, "red").foregroundColor, Color::rgb255(255, 0, 0));
    EXPECT_EQ(attributesOf(*read, "欢迎").font, Font::system(15));
}

TEST(RichTextReader, WithoutSizeOrBoldTheCallersFontHolds)
{
    TextAttributes defaults;
    defaults.font = Font::boldSystem(20);
    auto read = RichTextReader::read(R"({\rtf1 a\fs24 b})", defaults);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->attributesAt(0).font, Font::boldSystem(20));
    EXPECT_EQ(read->attributesAt(1).font, Font::boldSystem(12)) << "a size keeps the default's weight";
    auto bare = RichTextReader::read(R"({\rtf1 a})");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->attributesAt(0).font, Font::system(12)) << "RTF's own default size";
}

// Everything outside the subset is refused, saying what and where.
TEST(RichTextReader, RefusesWhatItDoesNotUnderstand)
{
    struct Case {
        const char* rtf;
        const char* says;
    } cases[] = {
        {"hello", "does not begin with {\\rtf1"},
        {"{\\rtf2 a}", "does not begin"},
        {"{\\rtf1 \\i italic}", "unsupported control word \\i at byte 7"},
        {"{\\rtf1 {\\*\\generator x;}a}", "unsupported control symbol \\*"},
        {"{\\rtf1 a", "ends inside a group"},
        {"{\\rtf1 a}}", "text after the end"},
        {"{\\rtf1 a} b", "text after the end"},
        {"{\\rtf1 \xE4\xBD\xA0}", "outside plain ASCII"},
        {"{\\rtf1 a\x01}", "control byte 0x01"},
        {"{\\rtf1 \\cf1 a}", "colour index past the colour table"},
        {"{\\rtf1{\\colortbl ;\\red300\\green0\\blue0;}a}", "colour component"},
        {"{\\rtf1{\\colortbl ;\\red3}a}", "without its ';'"},
        {"{\\rtf1 \\fs0 a}", "font size"},
        {"{\\rtf1 \\fs99999999999 a}", "too long"},
        {"{\\rtf1 \\u-10179? a}", "lone surrogate"},
        {"{\\rtf1 \\u-8704?}", "lone surrogate"},
        {"{\\rtf1 \\u70000?}", "outside 16 bits"},
        {"{\\rtf1 \\'4}", "two hexadecimal digits"},
        {"{\\rtf1 \\rtf1 a}", "\\rtf out of place"},
        // A control character is refused however it is written, as the raw byte is.
        {"{\\rtf1 a\\'00b}", "control character U+0000 written as \\' at byte 8"},
        {"{\\rtf1 a\\'1fb}", "control character U+001f"},
        {"{\\rtf1 a\\'7fb}", "control character U+007f"},
        {"{\\rtf1 a\\'85b}", "control character U+0085"},
        {"{\\rtf1 a\\u1?b}", "control character U+0001 written as \\u at byte 8"},
        {"{\\rtf1 a\\u10?b}", "control character U+000a"},
        {"{\\rtf1 a\\u0?b}", "a NUL character"},
    };
    for (const auto& c : cases) {
        auto read = RichTextReader::read(c.rtf);
        ASSERT_FALSE(read) << c.rtf;
        EXPECT_NE(read.error().find(c.says), std::string::npos) << c.rtf << ": " << read.error();
    }
    std::string deep = "{\\rtf1 " + std::string(RichTextReader::maxGroupDepth, '{') + "a" + std::string(RichTextReader::maxGroupDepth + 1, '}');
    EXPECT_FALSE(RichTextReader::read(deep));
    EXPECT_FALSE(RichTextReader::read("{\\rtf1 " + std::string(RichTextReader::maxInputBytes, 'a') + "}"));
}

TEST(RichTextReader, ADamagedDocumentFallsBackToItsWords)
{
    TextAttributes defaults = pageDefaults();
    // An italic the reader does not take, and a cut-off end: the words survive without their look.
    const std::string damaged = "{\\rtf1{\\fonttbl{\\f0 System;}}{\\colortbl ;\\red1\\green2\\blue3;}{\\*\\gen x}"
                                "\\b Title\\b0\\par \\i \\u20320?\\u22909?\\'e9 \\{ok\\}\\par tail";
    ASSERT_FALSE(RichTextReader::read(damaged));
    auto plain = RichTextReader::readOrPlainText(damaged, defaults);
    EXPECT_EQ(plain.string(), "Title\n你好é {ok}\ntail");
    ASSERT_EQ(plain.runs().size(), 1u);
    EXPECT_EQ(plain.attributesAt(0), defaults);

    EXPECT_EQ(RichTextReader::plainText("just words\n第二行").string(), "just words\n第二行") << "not RTF: the text itself";
    EXPECT_EQ(RichTextReader::plainText("{\\rtf1 a\xFF}").string(), "a\xEF\xBF\xBD");
    EXPECT_EQ(RichTextReader::plainText("{\\rtf1 \\u-10179?x}").string(), "\xEF\xBF\xBDx") << "a lone surrogate becomes U+FFFD";
}

// Control characters never reach the page: the fallback drops them however they are written,
// keeping the text after them (a NUL would end the drawn text where it stands).
TEST(RichTextReader, PlainTextDropsControlCharacters)
{
    struct Case {
        std::string input, text;
    } cases[] = {
        {"{\\rtf1 a\\'00b\\u1?c\\'85d\\u127?e\\i}", "abcde"},
        {"{\\rtf1 a\0b\x7f" "c\\'09d\\par e\\i}"s, "abc\td\ne"},
        {"plain a\0b\x01" "c\td\ne"s, "plain abc\td\ne"},
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(RichTextReader::read(c.input)) << c.input;
        EXPECT_EQ(RichTextReader::readOrPlainText(c.input).string(), c.text) << c.input;
    }
    auto tab = RichTextReader::read("{\\rtf1 a\\'09b}");
    ASSERT_TRUE(tab) << tab.error();
    EXPECT_EQ(tab->string(), "a\tb") << "a tab is text, however it is written";
}

// A document at the size limit whose look changes every few characters reads whole: reading is
// linear in the input (a reader that merged its whole run list at each run would not finish
// within the test's time-out), and every run keeps its own look.
TEST(RichTextReader, ADocumentAtTheSizeLimitOfChangingLooksReadsWhole)
{
    const std::string head = "{\\rtf1{\\colortbl ;\\red200\\green0\\blue0;}";
    const std::string piece = "\\b a\\b0 b{\\cf1 c}"; // three looks
    std::string rtf = head;
    std::size_t pieces = 0;
    while (rtf.size() + piece.size() + 2 <= RichTextReader::maxInputBytes) {
        rtf += piece;
        ++pieces;
    }
    rtf += std::string(RichTextReader::maxInputBytes - 1 - rtf.size(), 'd');
    rtf += "}";
    ASSERT_EQ(rtf.size(), RichTextReader::maxInputBytes);

    auto read = RichTextReader::read(rtf, pageDefaults());
    ASSERT_TRUE(read) << read.error();
    // a, b and c of each piece, then the tail of d.
    EXPECT_EQ(read->runs().size(), 3 * pieces + 1);
    EXPECT_EQ(read->string().size(), 3 * pieces + (RichTextReader::maxInputBytes - 1 - head.size() - pieces * piece.size()));
    EXPECT_EQ(read->attributesAt(0).font, Font::boldSystem(15));
    EXPECT_EQ(read->attributesAt(1).font, Font::system(15));
    EXPECT_EQ(read->attributesAt(3 * pieces - 1).foregroundColor, Color::rgb255(200, 0, 0));

    // The fallback is linear too, on the same document made unreadable.
    std::string damaged = rtf;
    damaged.replace(head.size(), 2, "\\i");
    ASSERT_FALSE(RichTextReader::read(damaged));
    EXPECT_GT(RichTextReader::plainText(damaged).string().size(), 3 * pieces);
}

// The documents the app ships are inside the subset and read whole.
TEST(RichTextReader, TheAppsDocumentsReadWithTheirLook)
{
    for (const char* name : {"UserProcotol.rtf", "IntellectualPropertyRights.rtf"}) {
        auto data = readFile(Paths::resources() / "Documents" / name);
        ASSERT_TRUE(data) << name;
        auto read = RichTextReader::read(*data, pageDefaults());
        ASSERT_TRUE(read) << name << ": " << read.error();
        EXPECT_TRUE(read->string().starts_with("Mirelka")) << name;
        EXPECT_TRUE(read->attributesAt(0).font->isBold()) << name;
        EXPECT_GT(read->runs().size(), 3u) << name;
    }
}
