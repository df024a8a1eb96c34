#include "Kit/Core/Digest.h"
#include "Kit/Core/FileSink.h"
#include "Kit/Core/Files.h"
#include "Kit/Core/Json.h"
#include "Kit/Core/KeptFiles.h"
#include "Kit/Core/Keychain.h"
#include "Kit/Core/Memory.h"
#include "Kit/Core/NotificationCenter.h"
#include "Kit/Core/Paths.h"
#include "Kit/Core/Text.h"
#include "Kit/Core/UserDefaults.h"
#include "Kit/Core/Uuid.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include <sys/mman.h>
#include <sys/resource.h>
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

// The parser takes a NUL for the end of its input: a raw NUL anywhere is refused, so a text
// with garbage after one never reads as whole.
TEST(JsonTest, ARawNulIsRefusedAnEscapedOneIsText)
{
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string text;
        bool parses;
    } cases[] = {
        {"garbage after a NUL", "[1]\0garbage"s, false},
        {"a NUL after the value", "{\"rt\":1}\0"s, false},
        {"a NUL alone", "\0"s, false},
        {"a raw NUL inside a text", "[\"a\0b\"]"s, false},
        {"an escaped NUL inside a text", "[\"a\\u0000b\"]"s, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseJson(c.text).has_value(), c.parses);
    }
    EXPECT_EQ((*parseJson("[\"a\\u0000b\"]"s))[0].get<std::string>(), "a\0b"s);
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

// The digest names cached files, signs requests and keys made pictures, so it must stay the
// standard MD5 at every length, the block and padding boundaries above all.
TEST(DigestTest, Md5MatchesOpenSslAcrossBlockBoundaries)
{
    std::string bytes;
    for (int i = 0; i < 3 * 64 + 9; ++i)
        bytes.push_back(static_cast<char>(i * 37 + 11));
    bytes.push_back('\0');
    bytes += std::string(1 << 20, 'z'); // and one long run
    const std::size_t lengths[] = {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 128, 192, 200, 201, 202, bytes.size()};
    for (std::size_t length : lengths) {
        unsigned char expected[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        ASSERT_EQ(EVP_Digest(bytes.data(), length, expected, &n, EVP_md5(), nullptr), 1);
        std::string hex;
        for (unsigned int i = 0; i < n; ++i)
            hex += "0123456789abcdef"[expected[i] >> 4], hex += "0123456789abcdef"[expected[i] & 15];
        EXPECT_EQ(md5Hex(std::string_view(bytes).substr(0, length), false), hex) << length;
        // The same bytes given in uneven pieces.
        Md5 pieces;
        for (std::size_t at = 0, step = 1; at < length; at += step, step = step * 3 % 97 + 1)
            pieces.update(std::string_view(bytes).substr(at, std::min(step, length - at)));
        EXPECT_EQ(pieces.hex(false), hex) << length;
    }
    EXPECT_EQ(md5Hex("message digest", true), "F96B697D7CB7938D525A2F31AAF161D0");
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
    // All 128 bits are random: none is fixed as a UUID's version and variant bits are.
    std::set<char> version, variant;
    for (int i = 0; i < 64; ++i) {
        const std::string drawn = randomHex();
        version.insert(drawn[12]);
        variant.insert(drawn[16]);
    }
    EXPECT_GT(version.size(), 1u);
    EXPECT_TRUE(std::any_of(variant.begin(), variant.end(), [](char c) { return c < '8' || c > 'b'; }));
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

// A file written piece by piece, then placed under other names: each name reads the whole bytes,
// the source stays, a replaced target is replaced whole, and a sink never finished (or made over
// an existing file) leaves nothing; a failed sync at the end removes the partial file too.
TEST(FilesTest, StreamedFilesArePlacedWholeUnderOtherNames)
{
    test::TemporaryHome home;
    namespace fs = std::filesystem;
    const fs::path source = home.path() / "Library/Caches/made.gif.tmp-1";
    std::string expected;
    {
        auto sink = FileSink::create(source);
        ASSERT_TRUE(sink) << sink.error();
        for (int i = 0; i < 300; ++i) {
            const std::string piece(1000 + i, static_cast<char>('a' + i % 26));
            ASSERT_TRUE(sink->append(piece));
            expected += piece;
        }
        ASSERT_TRUE(sink->finish());
    }
    EXPECT_EQ(fs::status(source).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(FileSink::create(source)) << "an existing file is not written over";
    EXPECT_EQ(readFile(source), expected);

    const fs::path album = home.path() / "PhotoLibrary/album/IMG_0001.gif", cache = home.path() / "Library/Caches/ImageCache/k";
    ASSERT_TRUE(writeFileAtomically(cache, "an older picture"));
    ASSERT_TRUE(placeFileAtomically(source, album));
    ASSERT_TRUE(placeFileAtomically(source, cache));
    fs::remove(source);
    EXPECT_EQ(readFile(album), expected);
    EXPECT_EQ(readFile(cache), expected);
    EXPECT_FALSE(placeFileAtomically(source, home.path() / "gone")) << "no source";
    EXPECT_FALSE(fs::exists(home.path() / "gone"));

    {
        auto abandoned = FileSink::create(home.path() / "abandoned");
        ASSERT_TRUE(abandoned);
        ASSERT_TRUE(abandoned->append("half a picture"));
    }
    EXPECT_FALSE(fs::exists(home.path() / "abandoned"));
    setFsyncForTesting([](int) {
        errno = EIO;
        return -1;
    });
    auto failing = FileSink::create(home.path() / "unsynced");
    ASSERT_TRUE(failing);
    ASSERT_TRUE(failing->append("bytes"));
    auto finished = failing->finish();
    setFsyncForTesting(nullptr);
    EXPECT_FALSE(finished);
    EXPECT_FALSE(fs::exists(home.path() / "unsynced"));
    int leftovers = 0;
    for (auto& e : fs::recursive_directory_iterator(home.path()))
        leftovers += e.path().filename().string().find(".tmp-") != std::string::npos;
    EXPECT_EQ(leftovers, 0);
}

// A sync that fails (a full or failing disk) leaves the old file, no temporary file and no open
// descriptor behind.
TEST(FilesTest, AFailedSyncLeavesTheOldFileAndNoOpenDescriptor)
{
    test::TemporaryHome home;
    auto path = home.path() / "f.txt";
    ASSERT_TRUE(writeFileAtomically(path, "old"));
    auto openDescriptors = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator());
    };
    auto before = openDescriptors();
    setFsyncForTesting([](int) {
        errno = EIO;
        return -1;
    });
    std::vector<std::expected<void, std::string>> results;
    for (int i = 0; i < 20; ++i)
        results.push_back(writeFileAtomically(path, "new"));
    setFsyncForTesting(nullptr);
    for (auto& result : results) {
        ASSERT_FALSE(result);
        EXPECT_NE(result.error().find(std::strerror(EIO)), std::string::npos) << result.error();
    }
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_EQ(readFile(path), "old");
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

namespace {
// The files next to `path` that a damaged copy of it was moved to.
std::vector<std::filesystem::path> movedAside(const std::filesystem::path& path)
{
    std::vector<std::filesystem::path> out;
    for (auto& e : std::filesystem::directory_iterator(path.parent_path())) {
        if (e.path().filename().string().starts_with(path.filename().string() + ".damaged-"))
            out.push_back(e.path());
    }
    return out;
}
} // namespace

// A settings file or keychain that cannot be read is moved aside under a name with the time,
// said on standard error, and the app goes on from empty; the keychain keeps what it can read.
TEST(SettingsTest, DamagedFilesAreMovedAsideNotWrittenOver)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> keptRecords; // of the keychain
    } cases[] = {
        {"random bytes", std::string("\x8f\x00\xfe{\"ticketStr\x01", 12), {}},
        {"cut short", R"({"ticketStr": "T1", "qq_data": "{\"openid\":\"O\"}", "other": {"x": [1, 2]}, "late": "L)", {"ticketStr", "qq_data"}},
        {"not an object", R"(["ticketStr", "T1"])", {}},
        {"empty", "", {}},
        {"too deep", std::string(600, '[') + std::string(600, ']'), {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TemporaryHome home;
        auto defaultsPath = std::filesystem::path(UserDefaults::standard().filePath());
        auto keychainPath = std::filesystem::path(Keychain::filePath());
        ASSERT_TRUE(writeFileAtomically(defaultsPath, c.bytes));
        ASSERT_TRUE(writeFileAtomically(keychainPath, c.bytes));

        ::testing::internal::CaptureStderr();
        UserDefaults::standard().reload();
        EXPECT_FALSE(UserDefaults::standard().hasKey("ticketStr"));
        auto ticket = Keychain::get("ticketStr");
        std::string said = ::testing::internal::GetCapturedStderr();

        for (auto& path : {defaultsPath, keychainPath}) {
            auto aside = movedAside(path);
            ASSERT_EQ(aside.size(), 1u) << path;
            EXPECT_EQ(readFile(aside[0]), c.bytes) << "kept byte for byte";
            EXPECT_NE(said.find(aside[0].string()), std::string::npos) << said;
        }
        bool keepsTicket = std::find(c.keptRecords.begin(), c.keptRecords.end(), "ticketStr") != c.keptRecords.end();
        EXPECT_EQ(ticket, keepsTicket ? std::optional<std::string>("T1") : std::nullopt);
        if (keepsTicket) {
            EXPECT_EQ(Keychain::get("qq_data"), R"({"openid":"O"})");
        }
        EXPECT_EQ(Keychain::get("late"), std::nullopt);
        EXPECT_EQ(Keychain::get("other"), std::nullopt);

        // From here on both work as usual, and the damaged copies stay as they are.
        UserDefaults::standard().setBool("isFirstLaunch", true);
        EXPECT_TRUE(UserDefaults::standard().synchronize());
        UserDefaults::standard().reload();
        EXPECT_TRUE(UserDefaults::standard().boolForKey("isFirstLaunch"));
        EXPECT_TRUE(Keychain::set("ticketStr", "T2"));
        EXPECT_EQ(Keychain::get("ticketStr"), "T2");
        EXPECT_EQ(movedAside(defaultsPath).size(), 1u);
        EXPECT_EQ(movedAside(keychainPath).size(), 1u);
    }
}

// A folder where the settings or the keychain should be is damage like any other: moved aside
// whole, said, and a sound file made in its place, so what the user stores is kept from then on.
TEST(SettingsTest, AFolderInAFilesPlaceIsMovedAsideAndTheFileMade)
{
    test::TemporaryHome home;
    auto defaultsPath = std::filesystem::path(UserDefaults::standard().filePath());
    auto keychainPath = std::filesystem::path(Keychain::filePath());
    for (auto& path : {defaultsPath, keychainPath}) {
        std::filesystem::create_directories(path);
        std::ofstream(path / "inside") << "the user's";
    }
    const int failures = storageFailureCount();
    ::testing::internal::CaptureStderr();
    UserDefaults::standard().reload();
    UserDefaults::standard().setString("last_fid", "7");
    EXPECT_TRUE(UserDefaults::standard().synchronize());
    EXPECT_TRUE(Keychain::set("ticketStr", "T"));
    std::string said = ::testing::internal::GetCapturedStderr();

    for (auto& path : {defaultsPath, keychainPath}) {
        auto aside = movedAside(path);
        ASSERT_EQ(aside.size(), 1u) << path;
        EXPECT_EQ(readFile(aside[0] / "inside"), "the user's");
        EXPECT_NE(said.find(aside[0].string()), std::string::npos) << said;
        EXPECT_TRUE(std::filesystem::is_regular_file(path));
    }
    UserDefaults fresh;
    EXPECT_EQ(fresh.stringForKey("last_fid"), "7");
    EXPECT_EQ(Keychain::get("ticketStr"), "T");
    EXPECT_EQ(storageFailureCount(), failures);
}

// A link in the home would let whoever made it choose what the app reads, or where its ticket is
// written: no file or folder of the home is reached through one, and each refusal is said.
TEST(SettingsTest, NothingInTheHomeIsReachedThroughALink)
{
    test::TemporaryHome home;
    const auto outside = home.path() / "outside";
    std::filesystem::create_directories(outside);
    auto defaultsPath = std::filesystem::path(UserDefaults::standard().filePath());
    auto keychainPath = std::filesystem::path(Keychain::filePath());

    // Linked files: settings and a keychain holding a ticket, made elsewhere.
    ASSERT_TRUE(writeFileAtomically(outside / "settings.json", R"({"ticketStr": "planted"})"));
    ASSERT_TRUE(writeFileAtomically(outside / "keychain.json", R"({"ticketStr": "planted"})"));
    std::filesystem::create_directories(defaultsPath.parent_path());
    std::filesystem::create_symlink(outside / "settings.json", defaultsPath);
    std::filesystem::create_symlink(outside / "keychain.json", keychainPath);
    ::testing::internal::CaptureStderr();
    UserDefaults::standard().reload();
    EXPECT_FALSE(UserDefaults::standard().hasKey("ticketStr"));
    EXPECT_EQ(Keychain::get("ticketStr"), std::nullopt);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("symbolic link"), std::string::npos);

    // A linked folder: the ticket is not written into wherever it points.
    std::filesystem::remove_all(home.path() / "Library");
    std::filesystem::create_directories(outside / "Library");
    std::filesystem::create_symlink(outside / "Library", home.path() / "Library");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(Keychain::set("ticketStr", "secret"));
    EXPECT_FALSE(writeFileAtomically(home.path() / "Library/Preferences/x.json", "{}"));
    EXPECT_TRUE(createPrivateDirectories(home.path() / "Library/Caches/Deep"));
    std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(std::filesystem::is_empty(outside / "Library"));
    EXPECT_NE(said.find("symbolic link"), std::string::npos) << said;
    EXPECT_EQ(said.find("secret"), std::string::npos);

    EXPECT_EQ(linkInHome(home.path() / "Library/Preferences/x.json"), home.path() / "Library");
    EXPECT_EQ(linkInHome(home.path() / "Documents/a.gif"), std::nullopt);
    EXPECT_EQ(linkInHome(outside.parent_path().parent_path()), std::nullopt); // above the home
}

// Everything the app keeps is the user's own (the defaults hold the device id, which alone signs
// in): folders 0700 and files 0600, whatever the umask.
TEST(SettingsTest, TheHomeIsPrivateWhateverTheUmask)
{
    test::TemporaryHome home;
    mode_t old = ::umask(0);
    UserDefaults::standard().setString("device", "D");
    bool stored = UserDefaults::standard().synchronize() && Keychain::set("ticketStr", "T");
    auto picture = writeFileAtomically(Paths::documents() / "Made/a.gif", "GIF89a");
    ::umask(old);
    ASSERT_TRUE(stored);
    ASSERT_TRUE(picture);
    int files = 0;
    for (auto& entry : std::filesystem::recursive_directory_iterator(home.path())) {
        struct stat st {};
        ASSERT_EQ(::lstat(entry.path().c_str(), &st), 0);
        if (S_ISDIR(st.st_mode)) {
            EXPECT_EQ(st.st_mode & 0777, 0700u) << entry.path();
        } else {
            EXPECT_EQ(st.st_mode & 0777, 0600u) << entry.path();
            ++files;
        }
    }
    EXPECT_GE(files, 3);

    // A folder that cannot be made (a file stands in its place) is a clear refusal.
    ASSERT_TRUE(writeFileAtomically(home.path() / "blocked", "x"));
    auto usable = checkWritableFolder(home.path() / "blocked/Library");
    ASSERT_FALSE(usable);
    EXPECT_NE(usable.error().find("blocked"), std::string::npos) << usable.error();
    EXPECT_TRUE(checkWritableFolder(home.path() / "fine/Library"));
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

namespace {
long minorFaults()
{
    rusage usage {};
    ::getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}
} // namespace

TEST(MemoryTest, MappingInKeepsWhatTheBytesHoldWhereverTheRangeStartsAndEnds)
{
    std::vector<std::uint8_t> bytes(300 * 1024);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 31 + 7);
    const std::vector<std::uint8_t> before = bytes;
    struct Range {
        size_t offset, length;
    };
    // Unaligned both ends, a range shorter than a page, an empty one, the whole buffer.
    for (Range r : {Range {13, 200 * 1024 + 5}, Range {4097, 100}, Range {0, 0}, Range {0, 300 * 1024}})
        mapInForWriting(bytes.data() + r.offset, r.length);
    EXPECT_EQ(bytes, before);
    EXPECT_FALSE(mapInForWriting(nullptr, 1 << 20));
    EXPECT_FALSE(mapInForWriting(bytes.data(), 4096)); // not worth a call
    std::vector<std::uint8_t> photo(9 << 20);
    EXPECT_FALSE(mapInForWriting(photo.data(), photo.size())); // left to fault in
}

TEST(MemoryTest, FreshPagesMappedInDoNotFaultWhenWritten)
{
    // Two and a half megabytes: mapped in a megabyte a call, the last call a part one.
    constexpr size_t kPages = 640, kBytes = kPages * 4096;
    void* fresh = ::mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(fresh, MAP_FAILED);
    if (!mapInForWriting(fresh, kBytes)) {
        ::munmap(fresh, kBytes);
        GTEST_SKIP() << "this kernel cannot map pages in ahead";
    }
    const long faults = minorFaults();
    std::memset(fresh, 0xA5, kBytes);
    EXPECT_LT(minorFaults() - faults, static_cast<long>(kPages / 4));
    ::munmap(fresh, kBytes);

    // Without it, every page faults on its first write: the count above means something. (A
    // megabyte, too small for a huge page to stand in for its pages.)
    constexpr size_t kPlainPages = 256, kPlainBytes = kPlainPages * 4096;
    void* plain = ::mmap(nullptr, kPlainBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(plain, MAP_FAILED);
    const long plainFaults = minorFaults();
    std::memset(plain, 0xA5, kPlainBytes);
    EXPECT_GE(minorFaults() - plainFaults, static_cast<long>(kPlainPages / 2));
    ::munmap(plain, kPlainBytes);
}
