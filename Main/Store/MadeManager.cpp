#include "Main/Store/MadeManager.h"

#include "Main/Store/LocalPictureTable.h"
#include "Main/Store/SQLiteManager.h"

namespace mirel {

namespace {
const LocalPictureTable& madeTable()
{
    static const LocalPictureTable t(LocalPictureTable::Name::Made);
    return t;
}
} // namespace

SQLiteManager& MadeManager::shareManager() { return SQLiteManager::shareSQLiteManager(); }
bool MadeManager::createMadeTable() { return madeTable().create(); }
bool MadeManager::updateMadeManager(const LocalSaveModelPicModel& model) { return madeTable().update(model); }
std::optional<LocalSaveModelPicList> MadeManager::findMadeManager(const std::string& imageName) { return madeTable().find(imageName); }
bool MadeManager::findIsExistdAllMadeManager(const std::string& imageName) { return madeTable().exists(imageName); }
std::optional<LocalSaveModelPicList> MadeManager::findAllMadeManager() { return madeTable().findAll(); }
bool MadeManager::deleteMadeRowManager(const LocalSaveModelPicModel& model) { return madeTable().deleteRow(model); }
bool MadeManager::deleteMadeManager() { return madeTable().deleteAll(); }

} // namespace mirel
