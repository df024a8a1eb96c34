/*
 * Checks how JSON dictionaries fill model structs and how single values convert to integers,
 * flags, texts and lists. A struct names its keys in mapFields, and mapJson walks those pairs,
 * writing a field only when the value fits it. Sample therefore starts with recognisable defaults,
 * and the tests compare the fields after mapping to see which were written and which were left
 * alone. The later tests call the conversion and key-reading functions directly, where a failure
 * shows as an empty optional or a default value.
 */
#include "Kit/Core/JsonModel.h"

#include <gtest/gtest.h>

using namespace kit;

namespace {

struct Inner {
    std::string name;
    template<class Map> void mapFields(Map& map) { map("name", name); }
};

struct Sample {
    // Most defaults differ from what a cleared field would hold (7, 0.5, "keep"), so a field reset
    // to zero or emptied by a bad value is told apart from one left untouched.
    bool flag = false;
    std::int32_t small = 7;
    long word = 7;
    std::int64_t id = 7;
    double ratio = 0.5;
    std::string text = "keep";
    Json list;
    std::shared_ptr<Inner> inner;

    template<class Map>
    void mapFields(Map& map)
    {
        map("flag", flag);
        map("small", small);
        map("word", word);
        map("id", id);
        map("ratio", ratio);
        map("text", text);
        map("list", list);
        map("inner", inner);
    }
};

Sample mapped(const char* text)
{
    Sample s;
    auto dict = parseJson(text);
    EXPECT_TRUE(dict) << text;
    mapJson(s, *dict);
    return s;
}

} // namespace

TEST(JsonModelTest, FillsFieldsOfTheRightKind)
{
    // The id is 2^53 + 1, which a double cannot hold; going through floating point would end in
    // 992. The unknown key has no field and is ignored.
    auto s = mapped(R"({"flag": 1, "small": 12, "word": -3, "id": 9007199254740993, "ratio": 2,
        "text": "中文", "list": [1, "a"], "inner": {"name": "n"}, "unknown": 1})");
    EXPECT_TRUE(s.flag);
    EXPECT_EQ(s.small, 12);
    EXPECT_EQ(s.word, -3);
    EXPECT_EQ(s.id, 9007199254740993LL);
    EXPECT_EQ(s.ratio, 2.0);
    EXPECT_EQ(s.text, "中文");
    EXPECT_EQ(s.list, Json::parse(R"([1, "a"])"));
    ASSERT_TRUE(s.inner);
    EXPECT_EQ(s.inner->name, "n");

    // Negative numbers and the ends of a narrow field's range fill it too.
    EXPECT_EQ(mapped(R"({"small": -1})").small, -1);
    EXPECT_EQ(mapped(R"({"small": "-2147483648"})").small, INT32_MIN);
    EXPECT_EQ(mapped(R"({"small": 2147483647})").small, INT32_MAX);
    // One below the 32-bit minimum: the field keeps 7 and does not wrap to 2147483647.
    EXPECT_EQ(mapped(R"({"small": -2147483649})").small, 7);
}

TEST(JsonModelTest, WrongKindsNullAndMissingLeaveTheField)
{
    // Each row: a dictionary whose values cannot go into their fields; every field keeps its value.
    const char* rows[] = {
        R"({})",
        R"({"flag": null, "small": null, "id": null, "text": null, "list": null, "inner": null})",
        R"({"flag": [1], "small": "x", "word": {}, "id": [], "ratio": "abc", "text": 5, "list": {"a": 1}, "inner": [1]})",
        R"({"small": 4294967296, "id": 18446744073709551615, "text": ["a"], "list": "a,b", "inner": "n"})",
        R"({"flag": "maybe", "small": "1e30", "id": "12abc", "ratio": "nan", "word": 1e300})",
    };
    // The oversized numbers would look plausible if truncated: 4294967296 would become 0 in 32
    // bits, and 18446744073709551615 would become -1 as a signed id.
    for (const char* row : rows) {
        auto s = mapped(row);
        EXPECT_FALSE(s.flag) << row;
        EXPECT_EQ(s.small, 7) << row;
        EXPECT_EQ(s.word, 7) << row;
        EXPECT_EQ(s.id, 7) << row;
        EXPECT_EQ(s.ratio, 0.5) << row;
        EXPECT_EQ(s.text, "keep") << row;
        EXPECT_TRUE(s.list.is_null()) << row;
        EXPECT_FALSE(s.inner) << row;
    }
    Sample s;
    // A root that is not a dictionary has no keys to look up, so mapping it changes nothing.
    mapJson(s, Json::array({1, 2}));
    EXPECT_EQ(s.text, "keep");
}

TEST(JsonModelTest, NumericTextsAndFloatsConvert)
{
    // The two readings are independent. "9223372036854775808" is one past INT64_MAX, so it has no
    // integer but is still a true flag; the text "true" is a flag but no integer, while the JSON
    // value true also reads as 1. Fractions are cut, so 2.9 gives 2.
    struct Case {
        Json value;
        std::optional<std::int64_t> integer;
        std::optional<bool> flag;
    } cases[] = {
        {"42", 42, true},
        {" -7 ", -7, true},
        {"+3", 3, true},
        {"0", 0, false},
        {"9223372036854775807", INT64_MAX, true},
        {"9223372036854775808", std::nullopt, true},
        {"2.9", 2, true},
        {"", std::nullopt, std::nullopt},
        {"true", std::nullopt, true},
        {"false", std::nullopt, false},
        {2.9, 2, true},
        {-0.0, 0, false},
        {1e19, std::nullopt, true},
        {true, 1, true},
        {Json::array(), std::nullopt, std::nullopt},
        {nullptr, std::nullopt, std::nullopt},
        {std::uint64_t{9223372036854775808ULL}, std::nullopt, true},
    };
    for (auto& c : cases) {
        EXPECT_EQ(jsonToInt64(c.value), c.integer) << c.value.dump();
        EXPECT_EQ(jsonToFlag(c.value), c.flag) << c.value.dump();
    }
}

TEST(JsonModelTest, KeyReadingsGiveTheModelsDefaults)
{
    auto dict = Json::parse(R"({"n": "5", "t": 3, "l": [1], "o": {"a": 1}, "z": null})");
    EXPECT_EQ(readInt64(dict, "n"), 5);
    EXPECT_EQ(readInt64(dict, "missing"), 0);
    // Text is not made from numbers: 3 reads as empty, while "5" serves both as text and as the
    // integer 5.
    EXPECT_EQ(readText(dict, "t"), "");
    EXPECT_EQ(readText(dict, "n"), "5");
    EXPECT_EQ(readList(dict, "l").size(), 1u);
    EXPECT_TRUE(readList(dict, "o").is_array());
    EXPECT_TRUE(readList(dict, "o").empty());
    EXPECT_TRUE(readObject(dict, "l").is_object());
    // A key holding null still counts as present, and a text equal to the key is not a dictionary
    // containing it.
    EXPECT_TRUE(jsonHasKey(dict, "z"));
    EXPECT_FALSE(jsonHasKey(dict, "y"));
    EXPECT_FALSE(jsonHasKey(Json("z"), "z"));
}
