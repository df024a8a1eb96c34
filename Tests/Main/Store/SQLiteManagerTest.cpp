#include "Kit/Core/Digest.h"
#include "Kit/Core/Files.h"
#include "Kit/Core/Paths.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Net/ImageCache.h"
#include "Kit/Store/SqliteDatabase.h"
#include "Main/Store/LocalPictureTable.h"
#include "Main/Store/MadeManager.h"
#include "Main/Store/MyFavoriteManager.h"
#include "Main/Store/SQLiteManager.h"
#include "Support/ChildProcess.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace mirel;

namespace {

LocalSaveModelPicModel entry(std::string name, std::string url)
{
    return LocalSaveModelPicModel{std::move(url), std::move(name), nullptr};
}

std::vector<std::pair<std::string, std::string>> rows(const std::optional<LocalSaveModelPicList>& list)
{
    std::vector<std::pair<std::string, std::string>> out;
    if (list)
        for (const auto& m : *list)
            out.emplace_back(m->imageName, m->imageUrl);
    return out;
}

class SQLiteManagerTest : public ::testing::Test {
protected:
    kit::test::TemporaryHome home;
    SQLiteManager& store = SQLiteManager::shareSQLiteManager();
    void SetUp() override
    {
        ASSERT_TRUE(store.initNearByDatabase());
        ASSERT_TRUE(store.initMyFavoriteDatabase());
        ASSERT_TRUE(store.initMadeDatabase());
    }
};

TEST_F(SQLiteManagerTest, ListsKeepInsertionOrderAndReaddingMovesToTheNewestEnd)
{
    EXPECT_TRUE(store.updateNearBy(entry("A.gif", "http://pic/a")));
    EXPECT_TRUE(store.updateNearBy(entry("B.gif", "http://pic/b")));
    EXPECT_TRUE(store.updateNearBy(entry("C.gif", "http://pic/c")));
    EXPECT_TRUE(store.updateNearBy(entry("A.gif", "http://pic/a2")));
    using Rows = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(rows(store.findAllNearByManager()), (Rows{{"B.gif", "http://pic/b"}, {"C.gif", "http://pic/c"}, {"A.gif", "http://pic/a2"}}));

    // The lists are independent: the same key may stand in all three.
    EXPECT_TRUE(store.updateMyFavoriteManager(entry("A.gif", "fav")));
    EXPECT_TRUE(store.updateMadeManager(entry("A.gif", "A.gif")));
    EXPECT_EQ(rows(store.findMyFavoriteManager("A.gif")), (Rows{{"A.gif", "fav"}}));
    EXPECT_EQ(rows(store.findMadeManager("A.gif")), (Rows{{"A.gif", "A.gif"}}));
    EXPECT_EQ(rows(store.findNearByManager("A.gif")), (Rows{{"A.gif", "http://pic/a2"}}));

    EXPECT_TRUE(store.deleteNearByRowManager(entry("B.gif", "")));
    EXPECT_TRUE(store.deleteNearByRowManager(entry("missing.gif", ""))); // nothing to remove is still a success
    EXPECT_EQ(rows(store.findAllNearByManager()), (Rows{{"C.gif", "http://pic/c"}, {"A.gif", "http://pic/a2"}}));
    EXPECT_TRUE(store.deleteNearByManager());
    auto empty = store.findAllNearByManager();
    ASSERT_TRUE(empty); // an empty list, not none
    EXPECT_TRUE(empty->empty());
    EXPECT_TRUE(store.findIsExistdMyFavoriteManager("A.gif"));

    // Creating the tables again, as every launch does, keeps what they hold.
    EXPECT_TRUE(store.initMyFavoriteDatabase());
    EXPECT_EQ(rows(store.findAllMyFavoriteManager()).size(), 1u);
    EXPECT_TRUE(store.deleteMyFavoriteRowManager(entry("A.gif", "")));
    EXPECT_TRUE(store.deleteMadeManager());
    EXPECT_TRUE(std::filesystem::exists(kit::Paths::documents() / "tandrel.sqlite"));
}

// The recent list's batch writes run on a worker with a connection of their own: the rows land
// (or go) together, and the main thread's connection reads the outcome.
// A favourite is found by its key once known, or by the address it was collected from, so a list
// shows it before any key is worked out; an empty key or address finds nothing (a made
// picture's row has its key for an address, a row may have no address).
TEST_F(SQLiteManagerTest, AFavouriteIsFoundByItsKeyOrItsAddress)
{
    auto& store = SQLiteManager::shareSQLiteManager();
    ASSERT_TRUE(store.updateMyFavoriteManager(entry("A.gif", "http://pic/a.jpg")));
    ASSERT_TRUE(store.updateMyFavoriteManager(entry("M.png", "M.png")));
    ASSERT_TRUE(store.updateMyFavoriteManager(entry("N.gif", "")));
    ASSERT_TRUE(store.updateNearBy(entry("R.gif", "http://pic/recent.jpg")));
    struct Case {
        std::string key, address;
        bool found;
    };
    const Case cases[] = {
        {"A.gif", "", true},
        {"", "http://pic/a.jpg", true},
        {"Z.gif", "http://pic/a.jpg", true}, // the same address, collected under another key
        {"A.gif", "http://pic/other.jpg", true},
        {"", "http://pic/a.jpg?x", false},
        {"", "http://pic/a", false},
        {"", "", false},
        {"", "M.png", true},
        {"N.gif", "", true},
        {"Z.gif", "", false},
        {"", "http://pic/recent.jpg", false}, // only in the recent list
        {"R.gif", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(store.isFavouritePicture(c.key, c.address), c.found) << c.key << " " << c.address;
    EXPECT_TRUE(store.deleteMyFavoriteRowManager(entry("A.gif", "")));
    EXPECT_FALSE(store.isFavouritePicture("", "http://pic/a.jpg")) << "gone with its row";
}

// One picture collected at two addresses (the same bytes posted twice) is a favourite at both:
// collecting it again at the second address keeps the first one known, so a line there still
// reads as collected without its key, also after the tables are opened anew. Removing the
// picture, by its row or with the whole list, lets go of all its addresses and no other's.
TEST_F(SQLiteManagerTest, APictureCollectedAtSeveralAddressesIsAFavouriteAtEach)
{
    ASSERT_TRUE(store.updateMyFavoriteManager(entry("K.gif", "http://pic/first.jpg")));
    ASSERT_TRUE(store.updateMyFavoriteManager(entry("K.gif", "http://pic/second.jpg")));
    ASSERT_TRUE(store.updateMyFavoriteManager(entry("L.gif", "http://pic/other.jpg")));
    ASSERT_TRUE(store.initMyFavoriteDatabase());
    EXPECT_EQ(rows(store.findAllMyFavoriteManager()).size(), 2u) << "one row a picture";
    for (const char* address : {"http://pic/first.jpg", "http://pic/second.jpg", "http://pic/other.jpg"})
        EXPECT_TRUE(store.isFavouritePicture("", address)) << address;

    ASSERT_TRUE(store.deleteMyFavoriteRowManager(entry("K.gif", "")));
    EXPECT_FALSE(store.isFavouritePicture("", "http://pic/first.jpg"));
    EXPECT_FALSE(store.isFavouritePicture("", "http://pic/second.jpg"));
    EXPECT_TRUE(store.isFavouritePicture("", "http://pic/other.jpg"));
    // Collected again later, at its second address only: the first is not a favourite again.
    ASSERT_TRUE(store.updateMyFavoriteManager(entry("K.gif", "http://pic/second.jpg")));
    EXPECT_FALSE(store.isFavouritePicture("", "http://pic/first.jpg"));
    EXPECT_TRUE(store.isFavouritePicture("", "http://pic/second.jpg"));

    ASSERT_TRUE(store.deleteMyFavoriteManager());
    ASSERT_TRUE(store.updateMyFavoriteManager(entry("M.gif", "http://pic/third.jpg")));
    for (const char* address : {"http://pic/second.jpg", "http://pic/other.jpg"})
        EXPECT_FALSE(store.isFavouritePicture("", address)) << address;
}

// A collect of a picture the favourites hold already (the same file posted again, at a new
// address) adds no second favourite and says so: its row stays as it was (its place, the address
// it holds), and the new address is kept beside it, so a line there reads as collected by its
// address alone, also with the tables opened anew. Letting the picture go afterwards lets go of
// every address it was collected from. A collect that names no picture, or whose file cannot be
// opened, writes nothing and says it failed.
TEST_F(SQLiteManagerTest, ACollectOfAFavouriteKeepsOnlyItsNewAddress)
{
    using Rows = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(store.collectMyFavorite(entry("K.gif", "http://pic/first.jpg")), CollectOutcome::Collected);
    EXPECT_EQ(store.collectMyFavorite(entry("L.gif", "http://pic/other.jpg")), CollectOutcome::Collected);
    ASSERT_FALSE(store.isFavouritePicture("", "http://pic/second.jpg"));
    for (const char* address : {"http://pic/second.jpg", "http://pic/second.jpg", "http://pic/first.jpg", ""})
        EXPECT_EQ(store.collectMyFavorite(entry("K.gif", address)), CollectOutcome::AlreadyCollected) << address;
    EXPECT_EQ(rows(store.findAllMyFavoriteManager()), (Rows{{"K.gif", "http://pic/first.jpg"}, {"L.gif", "http://pic/other.jpg"}}));
    ASSERT_TRUE(store.initMyFavoriteDatabase());
    for (const char* address : {"http://pic/first.jpg", "http://pic/second.jpg", "http://pic/other.jpg"})
        EXPECT_TRUE(store.isFavouritePicture("", address)) << address;

    ASSERT_TRUE(store.deleteMyFavoriteRowManager(entry("K.gif", "")));
    EXPECT_FALSE(store.isFavouritePicture("", "http://pic/first.jpg"));
    EXPECT_FALSE(store.isFavouritePicture("", "http://pic/second.jpg"));
    EXPECT_TRUE(store.isFavouritePicture("", "http://pic/other.jpg"));
    // Collected anew: a favourite again, at the newest end.
    EXPECT_EQ(store.collectMyFavorite(entry("K.gif", "http://pic/second.jpg")), CollectOutcome::Collected);
    EXPECT_EQ(rows(store.findAllMyFavoriteManager()), (Rows{{"L.gif", "http://pic/other.jpg"}, {"K.gif", "http://pic/second.jpg"}}));

    EXPECT_EQ(store.collectMyFavorite(entry("", "http://pic/third.jpg")), CollectOutcome::Failed);
    EXPECT_FALSE(store.isFavouritePicture("", "http://pic/third.jpg"));
    std::filesystem::remove(SQLiteManager::databasePath());
    std::filesystem::create_directories(SQLiteManager::databasePath());
    EXPECT_EQ(store.collectMyFavorite(entry("M.gif", "http://pic/third.jpg")), CollectOutcome::Failed);
}

// Processes on one home collecting the same picture at once, each from an address of its own:
// one of them makes it a favourite (and saves it), every other finds it one already; the list
// holds it once, at all of their addresses. Each round starts the collects together again.
TEST_F(SQLiteManagerTest, ProcessesCollectingOnePictureAtOnceMakeOneFavourite)
{
    auto collector = kit::test::builtProgram("paused-write");
    ASSERT_TRUE(collector) << "paused-write is built with this test program";
    constexpr int kRounds = 4, kProcesses = 4;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string key = "K" + std::to_string(round) + ".gif";
        auto address = [&](int n) { return "http://pic/" + std::to_string(round) + "/" + std::to_string(n) + ".jpg"; };
        std::vector<std::unique_ptr<kit::test::ChildProcess>> others;
        for (int n = 0; n < kProcesses; ++n) {
            others.push_back(std::make_unique<kit::test::ChildProcess>(
                std::vector<std::string> {collector->string(), kit::Paths::homePath().string(), "--collect", key, address(n)}));
            ASSERT_TRUE(others.back()->waitForLine("ready", 30)) << others.back()->output();
        }
        for (auto& other : others)
            other->signal(SIGUSR1);
        int collected = 0, already = 0;
        for (auto& other : others) {
            ASSERT_EQ(other->wait(60), 0) << other->output();
            collected += other->output().find("\ncollected") != std::string::npos;
            already += other->output().find("already collected") != std::string::npos;
        }
        EXPECT_EQ(collected, 1);
        EXPECT_EQ(already, kProcesses - 1);
        auto found = store.findMyFavoriteManager(key);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->size(), 1u);
        for (int n = 0; n < kProcesses; ++n)
            EXPECT_TRUE(store.isFavouritePicture("", address(n))) << address(n);
    }
    EXPECT_EQ(store.findAllMyFavoriteManager()->size(), static_cast<std::size_t>(kRounds));
}

TEST_F(SQLiteManagerTest, BatchWritesFromAWorkerLandOrGoTogether)
{
    ASSERT_TRUE(store.updateNearBy(entry("A.gif", "A.gif")));
    std::optional<std::vector<bool>> added;
    std::optional<std::size_t> removed, removedAgain;
    std::thread([&] {
        added = store.addNearByRows({entry("B.gif", "B.gif"), entry("A.gif", "A.gif"), entry("C.gif", "C.gif")});
        removed = store.deleteNearByRows({entry("B.gif", ""), entry("C.gif", ""), entry("missing.gif", "")});
        removedAgain = store.deleteNearByRows({entry("B.gif", "")});
    }).join();
    ASSERT_TRUE(added);
    EXPECT_EQ(*added, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(removed, std::optional<std::size_t>(2));
    EXPECT_EQ(removedAgain, std::optional<std::size_t>(0)) << "nothing left to remove is not a failure";
    using Rows = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(rows(store.findAllNearByManager()), (Rows{{"A.gif", "A.gif"}}));

    // A file that cannot be opened: none, and nothing claimed.
    std::filesystem::remove(kit::Paths::documents() / "tandrel.sqlite");
    std::filesystem::create_directories(kit::Paths::documents() / "tandrel.sqlite");
    EXPECT_FALSE(store.deleteNearByRows({entry("A.gif", "")}));
    EXPECT_FALSE(store.addNearByRows({entry("D.gif", "D.gif")}));
}

// At start, made rows whose picture file is gone are removed, together, off the main thread; the
// rows with their files stay.
TEST_F(SQLiteManagerTest, MadeRowsWithoutTheirPictureGoAtStart)
{
    const std::string kept = "kept.png", lost1 = "lost1.png", lost2 = "lost2.png";
    bool written = false;
    kit::ImageCache::shared().storeImage(nullptr, std::vector<std::uint8_t>{1, 2, 3}, kept, [&](bool ok) { written = ok; });
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return written; }, 10));
    for (const auto& key : {kept, lost1, lost2})
        ASSERT_TRUE(store.updateMadeManager(entry(key, key)));
    std::optional<std::size_t> removed;
    MadeManager::removeRowsWithoutPicture([&](std::size_t n) { removed = n; });
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return removed.has_value(); }, 10));
    EXPECT_EQ(*removed, 2u);
    using Rows = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(rows(store.findAllMadeManager()), (Rows{{kept, kept}}));
}

// A row goes only when its file is certainly absent from a cache folder the app accepts and can
// read. Whatever keeps the sweep from knowing (a folder missing because its disk is away, a link
// the app refuses, a folder that is not one) keeps every row it touches, and is said once.
TEST_F(SQLiteManagerTest, MadeRowsWhoseFilesCannotBeLookedForStayAtStart)
{
    namespace fs = std::filesystem;
    const std::string whole = "whole.png", linked = "linked.png", lost = "lost.png";
    struct Case {
        const char* name;
        std::function<void(kit::ImageCache&, const fs::path& elsewhere)> breakIt;
        std::vector<std::string> left; // the rows the sweep leaves, in order
    };
    const Case cases[] = {
        {"a lost file, an entry that is a link", [](kit::ImageCache&, const fs::path&) {}, {whole, linked}},
        {"the cache folder missing: its disk is away",
            [](kit::ImageCache& cache, const fs::path& elsewhere) { fs::rename(cache.diskDirectory(), elsewhere / "away"); },
            {whole, linked, lost}},
        {"the cache folder a link to its files",
            [](kit::ImageCache& cache, const fs::path& elsewhere) {
                fs::rename(cache.diskDirectory(), elsewhere / "moved");
                fs::create_symlink(elsewhere / "moved", cache.diskDirectory());
            },
            {whole, linked, lost}},
        {"a folder on the way a link to another disk",
            [](kit::ImageCache&, const fs::path& elsewhere) {
                const fs::path caches = kit::Paths::homePath() / "Library/Caches";
                fs::rename(caches, elsewhere / "Caches");
                fs::create_symlink(elsewhere / "Caches", caches);
            },
            {whole, linked, lost}},
        {"a file where the cache folder should be",
            [](kit::ImageCache& cache, const fs::path&) {
                fs::remove_all(cache.diskDirectory());
                std::ofstream(cache.diskDirectory()) << "not a folder";
            },
            {whole, linked, lost}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kit::test::TemporaryHome caseHome;
        ASSERT_TRUE(store.initMadeDatabase());
        auto& cache = kit::ImageCache::shared();
        bool written = false;
        cache.storeImage(nullptr, std::vector<std::uint8_t>{1, 2, 3}, whole, [&](bool ok) { written = ok; });
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return written; }, 10));
        const fs::path elsewhere = caseHome.path() / "elsewhere";
        fs::create_directories(elsewhere);
        std::ofstream(elsewhere / "picture.png") << "a picture kept elsewhere";
        fs::create_symlink(elsewhere / "picture.png", cache.diskPathForKey(linked));
        for (const auto& key : {whole, linked, lost})
            ASSERT_TRUE(store.updateMadeManager(entry(key, key)));
        c.breakIt(cache, elsewhere);

        testing::internal::CaptureStderr();
        std::optional<std::size_t> removed;
        MadeManager::removeRowsWithoutPicture([&](std::size_t n) { removed = n; });
        const bool swept = kit::RunLoop::main().runUntil([&] { return removed.has_value(); }, 10);
        const std::string said = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(swept);
        EXPECT_EQ(*removed, 3 - c.left.size());
        std::vector<std::pair<std::string, std::string>> left;
        for (const auto& key : c.left)
            left.emplace_back(key, key);
        EXPECT_EQ(rows(store.findAllMadeManager()), left);
        std::size_t told = 0;
        for (auto at = said.find("could not be looked for"); at != std::string::npos; at = said.find("could not be looked for", at + 1))
            ++told;
        EXPECT_EQ(told, 1u) << said;
    }
}

// A cache folder the app may not read keeps its rows. Root reads any folder whatever its mode, so
// the case cannot be made there.
TEST_F(SQLiteManagerTest, MadeRowsInACacheFolderThatCannotBeReadStayAtStart)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "a folder's mode does not stop root from reading it";
    auto& cache = kit::ImageCache::shared();
    bool written = false;
    cache.storeImage(nullptr, std::vector<std::uint8_t>{1, 2, 3}, "whole.png", [&](bool ok) { written = ok; });
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return written; }, 10));
    for (const auto& key : {"whole.png", "lost.png"})
        ASSERT_TRUE(store.updateMadeManager(entry(key, key)));
    std::filesystem::permissions(cache.diskDirectory(), std::filesystem::perms::none);
    std::optional<std::size_t> removed;
    MadeManager::removeRowsWithoutPicture([&](std::size_t n) { removed = n; });
    const bool swept = kit::RunLoop::main().runUntil([&] { return removed.has_value(); }, 10);
    std::filesystem::permissions(cache.diskDirectory(), std::filesystem::perms::owner_all);
    ASSERT_TRUE(swept);
    EXPECT_EQ(*removed, 0u);
    EXPECT_EQ(store.findAllMadeManager()->size(), 2u);
}

TEST_F(SQLiteManagerTest, KeysAndAddressesAreBoundNeverWrittenIntoTheStatement)
{
    const std::string keys[] = {
        "it's.gif",
        "x' OR '1'='1",
        "a\"; DROP TABLE myFavoriteTable; --",
        "%_*?[]\\",
        "表情 😀",
        "",
    };
    for (const auto& key : keys) {
        EXPECT_TRUE(store.updateMyFavoriteManager(entry(key, "http://pic/" + key + "?q='1'"))) << key;
        EXPECT_TRUE(store.findIsExistdMyFavoriteManager(key)) << key;
        auto found = store.findMyFavoriteManager(key);
        ASSERT_TRUE(found && found->size() == 1) << key;
        EXPECT_EQ(found->front()->imageUrl, "http://pic/" + key + "?q='1'");
    }
    EXPECT_EQ(store.findAllMyFavoriteManager()->size(), std::size(keys));
    EXPECT_FALSE(store.findIsExistdMyFavoriteManager("x"));
    EXPECT_FALSE(store.findIsExistdMyFavoriteManager("%"));
    auto none = store.findMyFavoriteManager("not there");
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    EXPECT_TRUE(store.deleteMyFavoriteRowManager(entry("x' OR '1'='1", "")));
    EXPECT_EQ(store.findAllMyFavoriteManager()->size(), std::size(keys) - 1);
}

TEST_F(SQLiteManagerTest, NullAddressesReadAsEmptyText)
{
    ASSERT_TRUE(store.openDatabase());
    ASSERT_TRUE(store.getDB()->execute("INSERT INTO madeTable (imageName, imageUrl) VALUES (?, ?)", {std::string("K.png"), nullptr}));
    store.closeDatabase();
    auto list = store.findAllMadeManager();
    ASSERT_TRUE(list && list->size() == 1);
    EXPECT_EQ(list->front()->imageName, "K.png");
    EXPECT_EQ(list->front()->imageUrl, "");
    EXPECT_EQ(list->front()->img, nullptr);
}

TEST(SQLiteManagerFailureTest, FailuresAnswerNoOrNone)
{
    kit::test::TemporaryHome home;
    auto& store = SQLiteManager::shareSQLiteManager();
    // A query on a table that was never created fails as a statement: an empty list.
    auto missing = store.findAllMadeManager();
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->empty());
    EXPECT_FALSE(store.updateMadeManager(entry("K.png", "K.png")));
    EXPECT_FALSE(store.findIsExistdAllMadeManager("K.png"));

    // A folder in the database's place is moved aside and a fresh database made.
    const auto database = kit::Paths::documents() / "tandrel.sqlite";
    std::filesystem::remove(database);
    std::filesystem::create_directories(database);
    EXPECT_TRUE(store.initMadeDatabase());
    EXPECT_TRUE(std::filesystem::is_regular_file(database));

    // A database that cannot be opened (a link in its place is never followed): every operation
    // answers NO or none.
    std::filesystem::remove(database);
    std::filesystem::create_symlink(home.path() / "elsewhere.sqlite", database);
    EXPECT_FALSE(store.initMadeDatabase());
    EXPECT_FALSE(store.updateMadeManager(entry("K.png", "K.png")));
    EXPECT_FALSE(store.findAllMadeManager());
    EXPECT_FALSE(store.findMadeManager("K.png"));
    EXPECT_FALSE(store.deleteMadeManager());
    EXPECT_EQ(&MadeManager::shareManager(), &store);
}

// A list table of another shape (a file from elsewhere, or damaged) made every later read fail
// silently; the file is now set aside with a message and the lists start empty and work.
TEST(SQLiteManagerDamageTest, ATableOfAnotherShapeSetsTheFileAside)
{
    kit::test::TemporaryHome home;
    auto path = kit::Paths::documents() / "tandrel.sqlite";
    {
        kit::SqliteDatabase other(path);
        ASSERT_TRUE(other.open());
        ASSERT_TRUE(other.execute("CREATE TABLE madeTable (id integer, something text)"));
    }
    SQLiteManager& store = SQLiteManager::shareSQLiteManager();
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(store.initNearByDatabase());
    ASSERT_TRUE(store.initMyFavoriteDatabase());
    ASSERT_TRUE(store.initMadeDatabase());
    std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("madeTable"), std::string::npos) << said;
    int aside = 0;
    for (auto& e : std::filesystem::directory_iterator(path.parent_path()))
        aside += e.path().filename().string().starts_with("tandrel.sqlite.damaged-");
    EXPECT_EQ(aside, 1);
    ASSERT_TRUE(store.updateMadeManager(entry("a.gif", "made/a.gif")));
    EXPECT_EQ(rows(store.findAllMadeManager()), (std::vector<std::pair<std::string, std::string>>{{"a.gif", "made/a.gif"}}));
    EXPECT_TRUE(store.initNearByDatabase());
    EXPECT_EQ(rows(store.findAllNearByManager()).size(), 0u);
}


// A home from before the downloads' folder: every picture a list names keeps its file at the
// image cache's first sweep with the app's lists as its keys (a made picture, an album pick, a
// recent picture by its key and by its address, a favourite by its key and at both addresses it
// was collected from), the favourites' downloads are read by their addresses, and only the
// downloads no list names are sorted into the bounded folder.
TEST_F(SQLiteManagerTest, AnEarlierStoreKeepsEveryPictureTheListsName)
{
    namespace fs = std::filesystem;
    auto& cache = kit::ImageCache::shared();
    const fs::path folder = cache.diskDirectory();
    const std::string made = "0123456789ABCDEF0123456789ABCDEF.png", picked = "AAAABBBBCCCCDDDDAAAABBBBCCCCDDDD.gif";
    const std::string recentKey = "11112222333344441111222233334444.gif", recentAddress = "http://pictures.example/recent.jpg";
    const std::string favouriteKey = "99998888777766669999888877776666.gif";
    const std::string favouriteAt = "http://pictures.example/fav.jpg", favouriteAlsoAt = "https://other.example/fav-again.jpg";
    ASSERT_TRUE(store.updateMadeManager(entry(made, made)));
    ASSERT_TRUE(store.updateNearBy(entry(picked, picked)));
    ASSERT_TRUE(store.updateNearBy(entry(recentKey, recentAddress)));
    ASSERT_EQ(store.collectMyFavorite(entry(favouriteKey, favouriteAt)), CollectOutcome::Collected);
    ASSERT_EQ(store.collectMyFavorite(entry(favouriteKey, favouriteAlsoAt)), CollectOutcome::AlreadyCollected);
    const std::vector<std::string> named = {made, picked, recentKey, recentAddress, favouriteKey};
    const std::vector<std::string> favourites = {favouriteAt, favouriteAlsoAt};
    const std::vector<std::string> unnamed = {"http://pictures.example/scrolled-1.jpg", "https://pictures.example/scrolled-2.jpg"};
    for (const auto* keys : {&named, &favourites, &unnamed})
        for (const auto& key : *keys)
            ASSERT_TRUE(kit::writeFileAtomically(folder / kit::md5Hex(key, false), "earlier " + key));

    cache.setKeptAddresses(&MyFavoriteManager::collectedAddresses);
    cache.setListedKeys(&LocalPictureTable::everyKeyOnOwnConnection);
    cache.sweepDisk();
    cache.waitForDiskWritesForTesting();
    auto bytesOf = [](const std::string& key) { return std::vector<std::uint8_t>(key.begin(), key.end()); };
    for (const auto& key : named)
        EXPECT_EQ(kit::readFile(folder / kit::md5Hex(key, false)), "earlier " + key) << key << ": named by a list, it stays";
    for (const auto* keys : {&favourites, &unnamed})
        for (const auto& key : *keys)
            EXPECT_EQ(cache.bytesFromDisk(key), bytesOf("earlier " + key)) << key << ": read by its address";
    EXPECT_EQ(kit::readFile(kit::Paths::caches() / "ImageCache.earlier"), "moved\n");
}

// The lists cannot be read, so the image cache is told none and nothing of an earlier store is
// moved: the database missing, a copy of it set aside as damaged (its rows may name pictures
// the fresh one does not), or a database damaged now (set aside as it is opened).
TEST_F(SQLiteManagerTest, ListsThatCannotBeReadNameNothingAndMoveNothing)
{
    namespace fs = std::filesystem;
    const fs::path database = SQLiteManager::databasePath();
    struct Case {
        const char* name;
        std::function<void()> breakIt;
    };
    const Case cases[] = {
        {"the database missing", [&] { fs::remove(database); }},
        {"a damaged copy beside it", [&] { std::ofstream(database.string() + ".damaged-20240101T000000Z") << "rows of the user's"; }},
        {"a damaged database", [&] { std::ofstream(database, std::ios::trunc) << std::string(4096, 'x'); }},
    };
    auto& cache = kit::ImageCache::shared();
    const std::string made = "0123456789ABCDEF0123456789ABCDEF.png";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(kit::Paths::caches());
        for (const auto& entry : fs::directory_iterator(database.parent_path()))
            if (entry.path().filename() != database.filename())
                fs::remove(entry.path());
        ASSERT_TRUE(store.initNearByDatabase() && store.initMyFavoriteDatabase() && store.initMadeDatabase());
        ASSERT_TRUE(store.updateMadeManager(entry(made, made)));
        ASSERT_TRUE(LocalPictureTable::everyKeyOnOwnConnection()) << "readable before it is broken";
        c.breakIt();
        EXPECT_EQ(LocalPictureTable::everyKeyOnOwnConnection(), std::nullopt);

        const fs::path earlier = cache.diskDirectory() / kit::md5Hex(made, false);
        ASSERT_TRUE(kit::writeFileAtomically(earlier, "made before"));
        cache.setListedKeys(&LocalPictureTable::everyKeyOnOwnConnection);
        cache.sweepDisk();
        cache.waitForDiskWritesForTesting();
        EXPECT_EQ(kit::readFile(earlier), "made before");
        EXPECT_FALSE(kit::readFile(kit::Paths::caches() / "ImageCache.earlier").value_or("").starts_with("moved"));
    }
}
} // namespace
