#include "Main/Store/NearByManager.h"

#include "Main/Store/LocalPictureTable.h"
#include "Main/Store/SQLiteManager.h"

namespace mirel {

namespace {
const LocalPictureTable& table()
{
    static const LocalPictureTable t(LocalPictureTable::Name::NearBy);
    return t;
}
} // namespace

SQLiteManager& NearByManager::shareManager() { return SQLiteManager::shareSQLiteManager(); }
bool NearByManager::createNearByTable() { return table().create(); }
bool NearByManager::updateNearByManager(const LocalSaveModelPicModel& model) { return table().update(model); }
std::optional<LocalSaveModelPicList> NearByManager::findNearByManager(const std::string& imageName) { return table().find(imageName); }
bool NearByManager::findIsExistdAllNearByManager(const std::string& imageName) { return table().exists(imageName); }
std::optional<LocalSaveModelPicList> NearByManager::findAllNearByManager() { return table().findAll(); }
bool NearByManager::deleteNearByRowManager(const LocalSaveModelPicModel& model) { return table().deleteRow(model); }
bool NearByManager::deleteNearByManager() { return table().deleteAll(); }

} // namespace mirel
