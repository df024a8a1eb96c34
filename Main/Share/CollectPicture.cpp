/*
 * Records a picture as recent and as a favourite, tells observers, then uses the store's outcome
 * to choose between a message and an album save.
 */
#include "Main/Share/CollectPicture.h"

#include "Kit/Core/NotificationCenter.h"
#include "Kit/UI/Views/View.h"
#include "Main/Foundation/Registry.h"
#include "Main/Share/ShareType.h"
#include "Main/Support/UIUtilTool.h"

namespace mirel {

CollectOutcome collectPicture(const LocalSaveModelPicModel& row, const std::weak_ptr<kit::View>& messages, const StandardShare::Picture* album)
{
    auto& store = SQLiteManager::shareSQLiteManager();
    store.updateNearBy(row);
    // The outcome is kept, not acted on yet, so the notification below goes out even for
    // AlreadyCollected.
    const CollectOutcome outcome = store.collectMyFavorite(row);
    // The composer's pages and the other screens follow the store's notification.
    kit::NotificationCenter::defaultCenter().post(Notifications::shandBoxDataUpdate);
    if (outcome == CollectOutcome::AlreadyCollected) {
        // If the view is already gone, only the message is lost; the caller still gets the
        // outcome.
        if (auto view = messages.lock())
            UIUtilTool::showHUD(kAlreadyCollectedText, 1, *view);
        return outcome;
    }
    if (album)
        StandardShare::perform(ShareTypeSaveToAlbum, *album);
    return outcome;
}

} // namespace mirel
