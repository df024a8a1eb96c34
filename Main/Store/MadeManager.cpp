#include "Main/Store/MadeManager.h"

#include "Main/Store/LocalPictureTable.h"
#include "Main/Store/SQLiteManager.h"

namespace mirel {

namespace {
const LocalPictureTable& table()
{
    static const LocalPictureTable t(LocalPictureTable::Name::Made);
    return t;
}
} // namespace

SQLiteManager& MadeManager::shareManager() { return SQLiteManager::shareSQLiteManager(); }
bool MadeManager::createMadeTable() { return table().create(); }
bool MadeManager::updateMadeManager(const LocalSaveModelPicModel& model) { return table().update(model); }
std::optional<LocalSaveModelPicList> MadeManager::findMadeManager(const std::string& imageName) { return table().find(imageName); }
bool MadeManager::findIsExistdAllMadeManager(const std::string& imageName) { return table().exists(imageName); }
std::optional<LocalSaveModelPicList> MadeManager::findAllMadeManager() { return table().findAll(); }
bool MadeManager::deleteMadeRowManager(const LocalSaveModelPicModel& model) { return table().deleteRow(model); }
bool MadeManager::deleteMadeManager() { return table().deleteAll(); }

} // namespace mirel
