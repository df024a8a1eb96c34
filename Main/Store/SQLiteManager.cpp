/*
 * Puts one face on the three local picture lists by handing each call to the manager of the table
 * concerned. The batch operations on the recent list go straight to LocalPictureTable instead,
 * without touching the connection in db. openDatabase and closeDatabase work on db, the one piece
 * of state shared by everything that calls getDB(), so an operation on that connection has to sit
 * between the two.
 */
#include "Main/Store/SQLiteManager.h"

#include "Kit/Core/Paths.h"
#include "Main/Store/LocalPictureTable.h"
#include "Main/Store/MadeManager.h"
#include "Main/Store/MyFavoriteManager.h"
#include "Main/Store/NearByManager.h"

namespace mirel {

SQLiteManager& SQLiteManager::shareSQLiteManager()
{
    // Built at the first call; the language makes that initialisation happen once even when
    // threads race for it. The members themselves have no lock.
    static SQLiteManager manager;
    return manager;
}

// Worked out afresh at each call, so it follows whatever kit::Paths::documents() answers at that
// moment.
std::filesystem::path SQLiteManager::databasePath() { return kit::Paths::documents() / "tandrel.sqlite"; }

bool SQLiteManager::openDatabase()
{
    // A new connection each time; dropping the old one closes it if a failure left it open.
    db = std::make_shared<kit::SqliteDatabase>(databasePath());
    // The new connection stays in db even when opening fails, so getDB() is not null after a false
    // answer. Go by the returned value, not by the pointer.
    return db->open();
}

bool SQLiteManager::closeDatabase()
{
    // db is null until the first openDatabase, so closing before that does nothing. The pointer is
    // kept after closing, and getDB() returns the same closed object until the next open replaces
    // it.
    if (db)
        db->close();
    return true;
}

bool SQLiteManager::initNearByDatabase() { return NearByManager::createNearByTable(); }
bool SQLiteManager::updateNearBy(const LocalSaveModelPicModel& m) { return NearByManager::updateNearByManager(m); }
std::optional<LocalSaveModelPicList> SQLiteManager::findNearByManager(const std::string& k) { return NearByManager::findNearByManager(k); }
bool SQLiteManager::findIsExistdAllNearByManager(const std::string& k) { return NearByManager::findIsExistdAllNearByManager(k); }
std::optional<LocalSaveModelPicList> SQLiteManager::findAllNearByManager() { return NearByManager::findAllNearByManager(); }
bool SQLiteManager::deleteNearByRowManager(const LocalSaveModelPicModel& m) { return NearByManager::deleteNearByRowManager(m); }
std::optional<std::vector<bool>> SQLiteManager::addNearByRows(const std::vector<LocalSaveModelPicModel>& rows)
{
    // The table object is made for this call alone and db is not read, which is what lets a worker
    // call this while the main thread uses db. For two rows, the first new and the second already
    // listed, the answer is {true, false}.
    return LocalPictureTable(LocalPictureTable::Name::NearBy).addRows(rows);
}
std::optional<std::size_t> SQLiteManager::deleteNearByRows(const std::vector<LocalSaveModelPicModel>& rows)
{
    // Leaves db alone just as addNearByRows does; using getDB() here would tie the call to the
    // main thread.
    return LocalPictureTable(LocalPictureTable::Name::NearBy).deleteRows(rows);
}
bool SQLiteManager::deleteNearByManager() { return NearByManager::deleteNearByManager(); }

bool SQLiteManager::initMyFavoriteDatabase() { return MyFavoriteManager::createMyFavoriteTable(); }
bool SQLiteManager::updateMyFavoriteManager(const LocalSaveModelPicModel& m) { return MyFavoriteManager::updateMyFavoriteManager(m); }
CollectOutcome SQLiteManager::collectMyFavorite(const LocalSaveModelPicModel& m)
{
    const auto added = MyFavoriteManager::addMyFavoriteIfNew(m);
    // This tests whether there is an answer at all, not the bool inside it. An answer holding
    // false passes this line and becomes AlreadyCollected below; only a missing one is Failed.
    if (!added)
        return CollectOutcome::Failed;
    return *added ? CollectOutcome::Collected : CollectOutcome::AlreadyCollected;
}
std::optional<LocalSaveModelPicList> SQLiteManager::findMyFavoriteManager(const std::string& k) { return MyFavoriteManager::findMyFavoriteManager(k); }
bool SQLiteManager::findIsExistdMyFavoriteManager(const std::string& k) { return MyFavoriteManager::findIsExistdMyFavoriteManager(k); }
bool SQLiteManager::isFavouritePicture(const std::string& k, const std::string& a) { return MyFavoriteManager::isFavouritePicture(k, a); }
std::optional<LocalSaveModelPicList> SQLiteManager::findAllMyFavoriteManager() { return MyFavoriteManager::findAllMyFavoriteManager(); }
bool SQLiteManager::deleteMyFavoriteRowManager(const LocalSaveModelPicModel& m) { return MyFavoriteManager::deleteMyFavoriteRowManager(m); }
bool SQLiteManager::deleteMyFavoriteManager() { return MyFavoriteManager::deleteMyFavoriteManager(); }

bool SQLiteManager::initMadeDatabase() { return MadeManager::createMadeTable(); }
bool SQLiteManager::updateMadeManager(const LocalSaveModelPicModel& m) { return MadeManager::updateMadeManager(m); }
std::optional<LocalSaveModelPicList> SQLiteManager::findMadeManager(const std::string& k) { return MadeManager::findMadeManager(k); }
bool SQLiteManager::findIsExistdAllMadeManager(const std::string& k) { return MadeManager::findIsExistdAllMadeManager(k); }
std::optional<LocalSaveModelPicList> SQLiteManager::findAllMadeManager() { return MadeManager::findAllMadeManager(); }
bool SQLiteManager::deleteMadeRowManager(const LocalSaveModelPicModel& m) { return MadeManager::deleteMadeRowManager(m); }
bool SQLiteManager::deleteMadeManager() { return MadeManager::deleteMadeManager(); }

} // namespace mirel
