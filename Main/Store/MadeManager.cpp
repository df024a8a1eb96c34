#include "Main/Store/MadeManager.h"

#include "Kit/Core/NotificationCenter.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Net/ImageCache.h"
#include "Main/Foundation/Registry.h"
#include "Main/Store/LocalPictureTable.h"
#include "Main/Store/SQLiteManager.h"

#include <cstdio>
#include <vector>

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

void MadeManager::removeRowsWithoutPicture(std::function<void(std::size_t removed)> done)
{
    auto rows = findAllMadeManager();
    if (!rows || rows->empty()) {
        if (done)
            kit::dispatchMainAsync([done = std::move(done)] { done(0); });
        return;
    }
    kit::dispatchGlobalAsync(kit::QueuePriority::Default, [rows = std::move(*rows), done = std::move(done)]() mutable {
        std::vector<LocalSaveModelPicModel> missing;
        for (const auto& row : rows)
            if (row && !kit::ImageCache::shared().diskHasKey(row->imageUrl))
                missing.push_back(*row);
        // One transaction here, not a commit (and its syncs) per row on the main thread at launch.
        const std::size_t removed = missing.empty() ? 0 : madeTable().deleteRows(missing).value_or(0);
        kit::dispatchMainAsync([removed, done = std::move(done)] {
            if (removed > 0) {
                std::fprintf(stderr, "mirel: %zu made pictures were missing; their rows were removed\n", removed);
                kit::NotificationCenter::defaultCenter().post(Notifications::updateEmojiKeyBoardMadeData);
            }
            if (done)
                done(removed);
        });
    });
}

} // namespace mirel
