/*
 * Checks styled text whose ranges and indices come in as UTF-16 units, while the runs read back
 * hold byte offsets into the UTF-8 string. Changing attributes splits runs at the range's ends,
 * and neighbours that end up alike merge again.
 */
#include "Kit/Graphics/AttributedString.h"

#include <gtest/gtest.h>

using namespace kit;

TEST(AttributedString, RangesCountUtf16UnitsAndRunsCoalesce)
{
    TextAttributes base;
    base.font = Font::system(15);
    AttributedString s("热门😀ab", base); // the emoji takes two UTF-16 units
    EXPECT_EQ(s.length(), 6u);
    TextAttributes red;
    red.foregroundColor = Color::red();
    // Location 2, length 2. 热门 takes 6 bytes, so the middle run spans bytes 6 to 10 and its bounds
    // go straight into substr.
    s.addAttributes(red, {2, 2}); // just the emoji
    ASSERT_EQ(s.runs().size(), 3u);
    EXPECT_EQ(s.string().substr(s.runs()[1].begin, s.runs()[1].end - s.runs()[1].begin), "😀");
    EXPECT_EQ(s.attributesAt(2).foregroundColor, Color::red());
    EXPECT_EQ(s.attributesAt(2).font, Font::system(15)); // added, not replaced
    EXPECT_FALSE(s.attributesAt(4).foregroundColor.has_value());
    s.addAttributes(red, {0, 100}); // past the end: cut at the end
    EXPECT_EQ(s.runs().size(), 1u);
    s.setAttributes({}, {0, 1});
    EXPECT_FALSE(s.attributesAt(0).font.has_value());
}

TEST(AttributedString, InvalidUtf8IsReplacedNotKept)
{
    // The literal is split because b is a hex digit and would otherwise be read as part of the
    // escape.
    AttributedString s(std::string("a\xFF" "b"));
    EXPECT_EQ(s.string(), "a\xEF\xBF\xBD" "b");
}

TEST(AttributedString, Utf16IndicesMapToByteOffsets)
{
    const std::string text = "a热😀b"; // bytes: 1 + 3 + 4 + 1; UTF-16 units: 1 + 1 + 2 + 1
    // Index 3 falls between the emoji's two surrogates and maps to its end, byte 8; 99 is cut to
    // the length, 9.
    struct Case {
        std::size_t index, byte;
    } cases[] = {{0, 0}, {1, 1}, {2, 4}, {3, 8}, {4, 8}, {5, 9}, {99, 9}};
    for (auto c : cases)
        EXPECT_EQ(AttributedString::byteOffset(text, c.index), c.byte) << "index " << c.index;
}

// Appending joins runs only at the seam, and a string appended to itself keeps both halves' runs.
TEST(AttributedString, AppendingJoinsRunsAtTheSeamOnly)
{
    TextAttributes red, blue;
    red.foregroundColor = Color::red();
    blue.foregroundColor = Color::blue();
    AttributedString s;
    s.append("a", red);
    s.append("b", red);
    s.append("", blue);
    s.append("c", blue);
    ASSERT_EQ(s.runs().size(), 2u);
    EXPECT_EQ(s.runs()[0].end, 2u);
    // Source and destination are one object: runs [0,2) and [2,3) come back shifted by the old
    // length, 3. Blue meets red at the seam, so nothing joins.
    s.append(s);
    EXPECT_EQ(s.string(), "abcabc");
    ASSERT_EQ(s.runs().size(), 4u);
    EXPECT_EQ(s.runs()[2].begin, 3u);
    EXPECT_EQ(s.runs()[2].end, 5u);
    EXPECT_EQ(s.attributesAt(3).foregroundColor, Color::red());
    EXPECT_EQ(s.attributesAt(5).foregroundColor, Color::blue());
    s.append("d", blue);
    EXPECT_EQ(s.runs().size(), 4u) << "the same look as the last run: one run";
}
