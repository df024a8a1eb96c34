#include "Kit/Core/Files.h"
#include "Kit/Core/KeptFiles.h"
#include "Kit/Store/SqliteDatabase.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>

using namespace kit;

TEST(SqliteDatabaseTest, BindsEveryValueAndReadsColumnsByName)
{
    test::TemporaryHome home;
    SqliteDatabase db(home.path() / "t.sqlite");
    EXPECT_FALSE(db.prepare("SELECT 1"));
    ASSERT_TRUE(db.open());
    ASSERT_TRUE(db.execute("CREATE TABLE t (a text, b integer, c real)"));
    EXPECT_EQ(*db.execute("INSERT INTO t VALUES (?, ?, ?)", {std::string("it's"), std::int64_t{9007199254740993}, 2.5}), 1);
    EXPECT_EQ(*db.execute("INSERT INTO t VALUES (?, ?, ?)", {nullptr, nullptr, nullptr}), 1);
    // A statement must get exactly as many values as it takes.
    EXPECT_FALSE(db.execute("INSERT INTO t VALUES (?, ?, ?)", {std::string("x")}));
    EXPECT_FALSE(db.execute("INSERT INTO t VALUES ('a', 1, 1)", {std::string("x")}));
    EXPECT_FALSE(db.execute("SELEKT nonsense"));

    auto rows = db.prepare("SELECT * FROM t ORDER BY rowid");
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->columnNames(), (std::vector<std::string>{"a", "b", "c"}));
    ASSERT_TRUE(*rows->step());
    EXPECT_EQ(rows->text("a"), "it's");
    EXPECT_EQ(rows->int64("b"), 9007199254740993);
    EXPECT_EQ(rows->text("missing"), std::nullopt);
    ASSERT_TRUE(*rows->step());
    EXPECT_TRUE(rows->isNull("a"));
    EXPECT_EQ(rows->text("a"), std::nullopt);
    EXPECT_FALSE(*rows->step());
    // A statement still alive keeps the connection open; once it goes, closing works.
    EXPECT_FALSE(db.close());
    rows = std::unexpected(std::string("dropped"));
    EXPECT_TRUE(db.close());
    EXPECT_FALSE(db.isOpen());
}

// The database is the user's own: made private whatever the umask, and never opened through a
// symbolic link put in its place (which would send its writes wherever the link points).
TEST(SqliteDatabaseTest, MadePrivateAndNeverOpenedThroughALink)
{
    test::TemporaryHome home;
    mode_t old = ::umask(0);
    SqliteDatabase db(home.path() / "t.sqlite");
    bool opened = db.open() && db.execute("CREATE TABLE t (a text)").has_value();
    ::umask(old);
    ASSERT_TRUE(opened);
    struct stat st {};
    ASSERT_EQ(::stat((home.path() / "t.sqlite").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    auto target = home.path() / "elsewhere.sqlite";
    auto link = home.path() / "linked.sqlite";
    auto dangling = home.path() / "dangling.sqlite";
    std::filesystem::create_symlink(home.path() / "t.sqlite", link);
    std::filesystem::create_symlink(target, dangling);
    for (const auto& path : {link, dangling}) {
        SqliteDatabase linked(path);
        EXPECT_FALSE(linked.open()) << path;
        EXPECT_FALSE(linked.isOpen());
    }
    EXPECT_FALSE(std::filesystem::exists(target)) << "nothing made where the link points";
}

namespace {
std::vector<std::filesystem::path> setAside(const std::filesystem::path& path)
{
    std::vector<std::filesystem::path> out;
    for (auto& e : std::filesystem::directory_iterator(path.parent_path())) {
        if (e.path().filename().string().starts_with(path.filename().string() + ".damaged-"))
            out.push_back(e.path());
    }
    return out;
}
} // namespace

// A folder where the database should be is moved aside whole and said, like a damaged file, and
// a fresh database made in its place.
TEST(SqliteDatabaseTest, AFolderInItsPlaceIsMovedAsideAndAFreshOneMade)
{
    test::TemporaryHome home;
    auto path = home.path() / "Documents/tandrel.sqlite";
    std::filesystem::create_directories(path);
    ASSERT_TRUE(writeFileAtomically(path / "inside", "the user's"));
    const int failures = storageFailureCount();
    ::testing::internal::CaptureStderr();
    SqliteDatabase db(path);
    bool opened = db.open();
    std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(opened) << said;
    EXPECT_TRUE(db.execute("CREATE TABLE t (a text)"));
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
    auto aside = setAside(path);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(readFile(aside[0] / "inside"), "the user's");
    EXPECT_NE(said.find(aside[0].string()), std::string::npos) << said;
    EXPECT_EQ(storageFailureCount(), failures);
}

// A file that is not a sound database is said, moved aside byte for byte, and a fresh one made,
// so the lists kept in it work again instead of failing on every read.
TEST(SqliteDatabaseTest, ADamagedFileIsMovedAsideAndAFreshOneMade)
{
    test::TemporaryHome home;
    std::string sound;
    {
        auto path = home.path() / "sound.sqlite";
        SqliteDatabase db(path);
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(db.execute("CREATE TABLE t (a text)"));
        for (int i = 0; i < 300; ++i)
            ASSERT_TRUE(db.execute("INSERT INTO t VALUES (?)", {std::string(200, static_cast<char>('a' + i % 26))}));
        ASSERT_TRUE(db.close());
        sound = *readFile(path);
        ASSERT_GT(sound.size(), 16384u);
    }
    std::string overwritten = sound;
    overwritten.replace(4096, 8192, std::string(8192, '\x5A'));
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"cut short", sound.substr(0, sound.size() / 2)},
        {"garbage", std::string(5000, '\x7F')},
        {"overwritten inside", overwritten},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto path = home.path() / (std::string(c.name) + ".sqlite");
        ASSERT_TRUE(writeFileAtomically(path, c.bytes));
        SqliteDatabase db(path);
        ::testing::internal::CaptureStderr();
        ASSERT_TRUE(db.open());
        std::string said = ::testing::internal::GetCapturedStderr();
        auto aside = setAside(path);
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(readFile(aside[0]), c.bytes);
        EXPECT_NE(said.find(aside[0].string()), std::string::npos) << said;
        EXPECT_TRUE(db.execute("CREATE TABLE t (a text)"));
        EXPECT_TRUE(db.execute("INSERT INTO t VALUES ('x')"));
    }

    // A sound file is left as it is, and so is one the caller sets aside by its own judgement
    // until it asks.
    SqliteDatabase db(home.path() / "sound.sqlite");
    ASSERT_TRUE(db.open());
    EXPECT_TRUE(setAside(db.path()).empty());
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(db.setAsideAsDamaged("its table has other columns"));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("other columns"), std::string::npos);
    EXPECT_EQ(setAside(db.path()).size(), 1u);
    auto rows = db.prepare("SELECT name FROM sqlite_master");
    ASSERT_TRUE(rows);
    EXPECT_FALSE(*rows->step());
}
