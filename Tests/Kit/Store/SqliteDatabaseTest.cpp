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
