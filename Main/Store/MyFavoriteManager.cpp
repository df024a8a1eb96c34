/*
 * Forwards the favourites' operations to one shared LocalPictureTable and hands its results back
 * unchanged, so the SQL and the transactions stay in that class.
 */
#include "Main/Store/MyFavoriteManager.h"

#include "Main/Store/LocalPictureTable.h"
#include "Main/Store/SQLiteManager.h"

namespace mirel {

namespace {
const LocalPictureTable& favoriteTable()
{
    // Built on the first call and then shared; the language runs this initialisation once even
    // when threads race, which matters because collectedAddresses may come from any thread.
    static const LocalPictureTable t(LocalPictureTable::Name::MyFavorite);
    return t;
}
} // namespace

SQLiteManager& MyFavoriteManager::shareManager() { return SQLiteManager::shareSQLiteManager(); }
bool MyFavoriteManager::createMyFavoriteTable() { return favoriteTable().create(); }
bool MyFavoriteManager::updateMyFavoriteManager(const LocalSaveModelPicModel& model) { return favoriteTable().update(model); }
// Test the optional before the bool: adding key K from address A gives true, K again from B gives
// false and keeps B too, and an empty key gives none.
std::optional<bool> MyFavoriteManager::addMyFavoriteIfNew(const LocalSaveModelPicModel& model) { return favoriteTable().addIfNew(model); }
std::optional<LocalSaveModelPicList> MyFavoriteManager::findMyFavoriteManager(const std::string& imageName) { return favoriteTable().find(imageName); }
bool MyFavoriteManager::findIsExistdMyFavoriteManager(const std::string& imageName) { return favoriteTable().exists(imageName); }
bool MyFavoriteManager::isFavouritePicture(const std::string& imageName, const std::string& address)
{
    // One match is enough, so a caller that has not worked out the key yet can pass it empty and
    // let the address decide.
    return favoriteTable().existsByKeyOrAddress(imageName, address);
}
std::optional<LocalSaveModelPicList> MyFavoriteManager::findAllMyFavoriteManager() { return favoriteTable().findAll(); }
bool MyFavoriteManager::deleteMyFavoriteRowManager(const LocalSaveModelPicModel& model) { return favoriteTable().deleteRow(model); }
std::optional<std::vector<std::string>> MyFavoriteManager::collectedAddresses() { return favoriteTable().addressesOnOwnConnection(); }
bool MyFavoriteManager::deleteMyFavoriteManager() { return favoriteTable().deleteAll(); }

} // namespace mirel
