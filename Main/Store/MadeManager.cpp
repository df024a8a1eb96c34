#include "Main/Store/MadeManager.h"

#include "Kit/Core/NotificationCenter.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Net/ImageCache.h"
#include "Main/Foundation/Registry.h"
#include "Main/Store/LocalPictureTable.h"
#include "Main/Store/SQLiteManager.h"

#include <cstdio>
#include <string>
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
        // A row goes only when its file is certainly not there. A file that cannot be looked at
        // (a folder on a disk that is away, a link, no right to read) may well be whole: the row
        // stays, its tile shows the failure picture, and the reason is said once.
        std::vector<LocalSaveModelPicModel> missing;
        std::size_t unknown = 0;
        std::string reason;
        for (const auto& row : rows) {
            if (!row)
                continue;
            auto presence = kit::ImageCache::shared().diskPresenceOfKey(row->imageUrl);
            if (presence.state == kit::ImageCache::DiskPresence::State::Absent)
                missing.push_back(*row);
            else if (presence.state == kit::ImageCache::DiskPresence::State::Unknown && unknown++ == 0)
                reason = std::move(presence.reason);
        }
        // One transaction here, not a commit (and its syncs) per row on the main thread at launch.
        const std::size_t removed = missing.empty() ? 0 : madeTable().deleteRows(missing).value_or(0);
        kit::dispatchMainAsync([removed, unknown, reason = std::move(reason), done = std::move(done)] {
            if (unknown > 0)
                std::fprintf(stderr, "mirel: %zu made pictures could not be looked for, so their rows are kept: %s%s\n", unknown,
                    reason.c_str(), unknown > 1 ? " (said for the first of them)" : "");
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
