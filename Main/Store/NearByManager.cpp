/*
 * Forwards the recent list's operations to one shared LocalPictureTable, which opens and closes
 * the database for each of them, so callers need no open connection.
 */
#include "Main/Store/NearByManager.h"

#include "Main/Store/LocalPictureTable.h"
#include "Main/Store/SQLiteManager.h"

namespace mirel {

namespace {
const LocalPictureTable& nearByTable()
{
    // Constructed once, on first use, so its name is fixed before any statement runs.
    static const LocalPictureTable t(LocalPictureTable::Name::NearBy);
    return t;
}
} // namespace

SQLiteManager& NearByManager::shareManager() { return SQLiteManager::shareSQLiteManager(); }
bool NearByManager::createNearByTable() { return nearByTable().create(); }
// A key already in the list moves to the newest end instead of appearing twice: with A then B
// stored, updating A leaves B then A.
bool NearByManager::updateNearByManager(const LocalSaveModelPicModel& model) { return nearByTable().update(model); }
std::optional<LocalSaveModelPicList> NearByManager::findNearByManager(const std::string& imageName) { return nearByTable().find(imageName); }
bool NearByManager::findIsExistdAllNearByManager(const std::string& imageName) { return nearByTable().exists(imageName); }
std::optional<LocalSaveModelPicList> NearByManager::findAllNearByManager() { return nearByTable().findAll(); }
bool NearByManager::deleteNearByRowManager(const LocalSaveModelPicModel& model) { return nearByTable().deleteRow(model); }
bool NearByManager::deleteNearByManager() { return nearByTable().deleteAll(); }

} // namespace mirel
