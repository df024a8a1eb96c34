#pragma once

#include "Kit/Store/SqliteDatabase.h"
#include "Main/Store/LocalSaveModelPicModel.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mirel {

// What a collect did (SQLiteManager::collectMyFavorite).
enum class CollectOutcome {
    Collected,        // the picture is a favourite now
    AlreadyCollected, // it was one already: only the address it was collected from was added
    Failed,           // nothing could be written
};

// The one way into the local picture database, Documents/tandrel.sqlite, with its three lists:
// recently used (nearByTable), favourites (myFavoriteTable) and made (madeTable). The database
// is open only for one operation at a time. Main thread only.
//
// Boolean operations answer whether the statement and the closing worked; list operations give
// none when the database could not be opened or closed, and an empty list when a query failed.
// addNearByRows and deleteNearByRows, which write on a connection of their own, may run on any
// thread.
// Lists come in insertion order, oldest first; readers reverse them to show the newest first.
class SQLiteManager {
public:
    static SQLiteManager& shareSQLiteManager();
    // The database file; a worker opens its own connection to it.
    static std::filesystem::path databasePath();

    bool openDatabase();
    bool closeDatabase();
    std::shared_ptr<kit::SqliteDatabase> getDB() const { return db; }

    bool initNearByDatabase();
    bool updateNearBy(const LocalSaveModelPicModel& model);
    std::optional<LocalSaveModelPicList> findNearByManager(const std::string& imageName);
    bool findIsExistdAllNearByManager(const std::string& imageName);
    std::optional<LocalSaveModelPicList> findAllNearByManager();
    bool deleteNearByRowManager(const LocalSaveModelPicModel& model);
    bool deleteNearByManager();
    // Adds the rows to the recent list in one transaction on a connection of its own, so it may
    // run on any thread (a worker storing an album pick). The rows are written in the given
    // order, each becoming the newest; the answer says, row for row, whether the row is new to
    // the list (a picture already there only moves to the newest place). None when the
    // transaction failed: then nothing was written.
    std::optional<std::vector<bool>> addNearByRows(const std::vector<LocalSaveModelPicModel>& rows);
    // Removes the rows (by picture key) from the recent list the same way: in one transaction on
    // a connection of its own, from any thread. How many went; none when nothing could be removed.
    std::optional<std::size_t> deleteNearByRows(const std::vector<LocalSaveModelPicModel>& rows);

    bool initMyFavoriteDatabase();
    bool updateMyFavoriteManager(const LocalSaveModelPicModel& model);
    // A collect, the favourites' add every screen makes: a key the favourites hold already is not
    // added again (its row stays as it was); the address it was collected from is kept beside it,
    // so a line at that address reads as a favourite without its key, also after a restart. The
    // look and the write are one transaction: of two collects of one picture, in this process or
    // another on the same home, one answers Collected. An empty key is Failed.
    CollectOutcome collectMyFavorite(const LocalSaveModelPicModel& model);
    std::optional<LocalSaveModelPicList> findMyFavoriteManager(const std::string& imageName);
    bool findIsExistdMyFavoriteManager(const std::string& imageName);
    // By the key once known, or by the address it was collected from (MyFavoriteManager).
    bool isFavouritePicture(const std::string& imageName, const std::string& address);
    std::optional<LocalSaveModelPicList> findAllMyFavoriteManager();
    bool deleteMyFavoriteRowManager(const LocalSaveModelPicModel& model);
    bool deleteMyFavoriteManager();

    bool initMadeDatabase();
    bool updateMadeManager(const LocalSaveModelPicModel& model);
    std::optional<LocalSaveModelPicList> findMadeManager(const std::string& imageName);
    bool findIsExistdAllMadeManager(const std::string& imageName);
    std::optional<LocalSaveModelPicList> findAllMadeManager();
    bool deleteMadeRowManager(const LocalSaveModelPicModel& model);
    bool deleteMadeManager();

    std::shared_ptr<kit::SqliteDatabase> db;
    std::string segment; // kept for callers; the store does not use it

private:
    SQLiteManager() = default;
};

} // namespace mirel
