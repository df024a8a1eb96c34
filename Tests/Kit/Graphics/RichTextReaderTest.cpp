#include "Kit/Core/Files.h"
#include "Kit/Core/Paths.h"
#include "Kit/Core/Text.h"
#include "Kit/Graphics/RichTextReader.h"

#include <gtest/gtest.h>

using namespace kit;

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
