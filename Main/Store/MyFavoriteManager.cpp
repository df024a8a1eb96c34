#include "Main/Store/MyFavoriteManager.h"

#include "Main/Store/LocalPictureTable.h"
#include "Main/Store/SQLiteManager.h"

namespace mirel {

namespace {
const LocalPictureTable& table()
{
    static const LocalPictureTable t(LocalPictureTable::Name::MyFavorite);
    return t;
}
} // namespace

SQLiteManager& MyFavoriteManager::shareManager() { return SQLiteManager::shareSQLiteManager(); }
bool MyFavoriteManager::createMyFavoriteTable() { return table().create(); }
bool MyFavoriteManager::updateMyFavoriteManager(const LocalSaveModelPicModel& model) { return table().update(model); }
std::optional<LocalSaveModelPicList> MyFavoriteManager::findMyFavoriteManager(const std::string& imageName) { return table().find(imageName); }
bool MyFavoriteManager::findIsExistdMyFavoriteManager(const std::string& imageName) { return table().exists(imageName); }
std::optional<LocalSaveModelPicList> MyFavoriteManager::findAllMyFavoriteManager() { return table().findAll(); }
bool MyFavoriteManager::deleteMyFavoriteRowManager(const LocalSaveModelPicModel& model) { return table().deleteRow(model); }
bool MyFavoriteManager::deleteMyFavoriteManager() { return table().deleteAll(); }

} // namespace mirel
