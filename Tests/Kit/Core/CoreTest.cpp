#include "Kit/Core/Digest.h"
#include "Kit/Core/Files.h"
#include "Kit/Core/Json.h"
#include "Kit/Core/Keychain.h"
#include "Kit/Core/NotificationCenter.h"
#include "Kit/Core/Paths.h"
#include "Kit/Core/Text.h"
#include "Kit/Core/UserDefaults.h"
#include "Kit/Core/Uuid.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iterator>

#include <sys/stat.h>

using namespace kit;

TEST(JsonTest, SixtyFourBitIntegersStayExact)
{
    auto v = parseJson(R"({"id": 9007199254740993, "neg": -9007199254740993, "f": 2.0, "s": "x"})");
    ASSERT_TRUE(v);
    EXPECT_EQ(jsonInt64(*v, "id"), 9007199254740993LL);
    EXPECT_EQ(jsonInt64(*v, "neg"), -9007199254740993LL);
    EXPECT_EQ(jsonInt64(*v, "f"), 2);
    EXPECT_EQ(jsonInt64(*v, "s"), std::nullopt);
    EXPECT_EQ(jsonInt64(*v, "missing"), std::nullopt);
    EXPECT_FALSE(parseJson("{\"a\":"));
    EXPECT_EQ(jsonString(Json::array(), "a"), std::nullopt);
}

// Nesting is bounded while parsing: a value that parses is safe to copy, compare and write.
TEST(JsonTest, NestingIsBoundedAtParseTime)
{
    auto nested = [](int levels, const std::string& open, const std::string& close, const std::string& inner) {
        std::string text;
        for (int i = 0; i < levels; ++i)
            text += open;
        text += inner;
        for (int i = 0; i < levels; ++i)
            text += close;
        return text;
    };
    struct Case {
        const char* name;
        std::string text;
        bool parses;
    } cases[] = {
        {"arrays at the limit", nested(kMaxJsonDepth, "[", "]", "1"), true},
        {"objects at the limit", nested(kMaxJsonDepth, "{\"a\":", "}", "1"), true},
        {"one array too deep", nested(kMaxJsonDepth + 1, "[", "]", ""), false},
        {"mixed, one level too deep", "{\"x\":" + nested(kMaxJsonDepth, "[", "]", "") + "}", false},
        {"a hostile reply of 100 000 levels", nested(100000, "{\"a\":", "}", "0"), false},
        {"unclosed brackets only", std::string(200000, '['), false},
        // Brackets inside texts, escaped quotes included, are not nesting.
        {"brackets in a text", "[\"" + std::string(2000, '[') + "\\\"" + std::string(2000, '{') + "\"]", true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto parsed = parseJson(c.text);
        EXPECT_EQ(parsed.has_value(), c.parses);
        if (parsed) {
            Json copy = *parsed;
            EXPECT_EQ(copy, *parsed);
            EXPECT_TRUE(dumpJson(copy));
        } else {
            EXPECT_FALSE(parsed.error().empty());
        }
    }
    EXPECT_FALSE(parseJson("[[1]]", 1));
    EXPECT_TRUE(parseJson("[1]", 1));
}

TEST(TextTest, FormatsTheAppsPatterns)
{
    struct Case {
        const char* format;
        std::vector<FormatArg> args;
        const char* expected;
    } cases[] = {
        {"%lld", {std::int64_t{9007199254740993}}, "9007199254740993"},
        {"错误：%@", {std::string("timed out")}, "错误：timed out"},
        {"%d/%d", {std::int64_t{3}, std::int64_t{8}}, "3/8"},
        {"%.1f%%", {2.25}, "2.2%"},
        {"%@ and %@", {std::string("a")}, "a and "},
        {"100%", {}, "100%"},
    };
    for (auto& c : cases)
        EXPECT_EQ(formatText(c.format, c.args), c.expected) << c.format;
    EXPECT_EQ(format("%@-%ld", std::string("x"), 42), "x-42");
}

TEST(TextTest, EncodingAndCounting)
{
    EXPECT_EQ(percentEncode("a b&c=中/"), "a%20b%26c%3D%E4%B8%AD%2F");
    EXPECT_EQ(percentDecode("a%20b%2"), "a b%2");
    EXPECT_EQ(utf16Length("ab中😀"), 5u);
    EXPECT_EQ(utf16Prefix("ab中😀", 4), "ab中");
    EXPECT_EQ(sanitizeUtf8("a\xff"), "a\xEF\xBF\xBD");
    EXPECT_TRUE(isValidUtf8("ab中😀"));
    for (const char* bad : {"a\xff", "\xC0\xAF", "\xED\xA0\x80", "\xE4\xB8"})
        EXPECT_FALSE(isValidUtf8(bad)) << bad;
    EXPECT_EQ(md5Hex("", false), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(md5Hex("abc", true), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_TRUE(isUuid(makeUuid()));
    EXPECT_NE(makeUuid(), makeUuid());
}

TEST(TextTest, AsciiCaseTouchesOnlyAsciiLetters)
{
    // The bytes of other characters stay as they are, so UTF-8 text is never damaged.
    EXPECT_EQ(asciiLower("WeChat-ÄB.GIF"), "wechat-Äb.gif");
    EXPECT_EQ(asciiUpper("jpeg-ä9"), "JPEG-ä9");
    EXPECT_TRUE(equalsIgnoringAsciiCase("Content-Type", "content-TYPE"));
    EXPECT_FALSE(equalsIgnoringAsciiCase("ä", "Ä"));
    EXPECT_FALSE(equalsIgnoringAsciiCase("ticket", "tickets"));

    std::string hex = randomHex();
    EXPECT_EQ(hex.size(), 32u);
    EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos) << hex;
    EXPECT_NE(randomHex(), hex);
}

TEST(FilesTest, SafeNamesAndAtomicWrites)
{
    test::TemporaryHome home;
    for (const char* bad : {"", ".", "..", "a/b", "../x"})
        EXPECT_FALSE(isSafeFileName(bad)) << bad;
    EXPECT_FALSE(isSafeFileName(std::string("a\0b", 3)));
    EXPECT_TRUE(isSafeFileName("A1B2.gif"));
    auto path = home.path() / "f.txt";
    ASSERT_TRUE(writeFileAtomically(path, "one"));
    ASSERT_TRUE(writeFileAtomically(path, "two"));
    EXPECT_EQ(readFile(path), "two");
    EXPECT_FALSE(writeFileAtomically("/proc/nonexistent/x", "a"));
    int leftovers = 0;
    for (auto& e : std::filesystem::directory_iterator(home.path()))
        leftovers += e.path().filename().string().find(".tmp-") != std::string::npos;
    EXPECT_EQ(leftovers, 0);
}

TEST(SettingsTest, DefaultsPersistOnSynchronizeAndKeychainIsPrivate)
{
    test::TemporaryHome home;
    auto& d = UserDefaults::standard();
    d.setBool("isFirstLaunch", true);
    d.setInteger("last_tid", 9007199254740993LL);
    EXPECT_TRUE(d.synchronize());
    d.reload();
    EXPECT_TRUE(d.boolForKey("isFirstLaunch"));
    EXPECT_EQ(d.integerForKey("last_tid"), 9007199254740993LL);
    EXPECT_FALSE(d.boolForKey("missing"));

    ASSERT_TRUE(Keychain::set("ticketStr", "secret-ticket"));
    EXPECT_EQ(Keychain::get("ticketStr"), "secret-ticket");
    struct stat st {};
    ASSERT_EQ(::stat(Keychain::filePath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600);
    EXPECT_EQ(readFile(d.filePath())->find("secret-ticket"), std::string::npos);
    EXPECT_TRUE(Keychain::remove("ticketStr"));
    EXPECT_EQ(Keychain::get("ticketStr"), std::nullopt);
}

TEST(NotificationCenterTest, DeliversInOrderAndSurvivesRemovalWhilePosting)
{
    test::TemporaryHome home;
    auto& nc = NotificationCenter::defaultCenter();
    std::vector<std::string> seen;
    int ownerA, ownerB;
    nc.addObserver(&ownerA, "n", [&](const Notification& n) {
        seen.push_back("a" + std::to_string(std::any_cast<long long>(n.object)));
        nc.removeObserver(&ownerB);
    });
    nc.addObserver(&ownerB, "n", [&](const Notification&) { seen.push_back("b"); });
    nc.post("n", 7LL);
    nc.post("n", 8LL);
    EXPECT_EQ(seen, (std::vector<std::string>{"a7", "a8"}));
}
