#include "Main/Make/MadePictureSaver.h"

#include "Kit/Core/RunLoop.h"
#include "Kit/Core/NotificationCenter.h"
#include "Kit/Net/ImageCache.h"
#include "Kit/UI/Navigation/NavigationController.h"
#include "Main/Foundation/Registry.h"
#include "Main/Make/SaveAndShareViewController.h"
#include "Main/Store/SQLiteManager.h"
#include "Main/Support/KXCommon.h"
#include "Main/Support/UIUtilTool.h"

#include <cstdio>

namespace mirel {

bool MadePictureSaver::saveCaption(MadePictureRendering::CaptionJob job, std::shared_ptr<SaveAndShareViewController> result,
    std::weak_ptr<kit::ViewController> from, Completion completion)
{
    if (m_saving)
        return false;
    m_saving = true;
    std::weak_ptr<MadePictureSaver> weak = weak_from_this();
    auto finish = [weak, completion](const std::optional<MadePicture>& made) {
        if (auto self = weak.lock())
            self->m_saving = false;
        if (completion)
            completion(made);
    };
    kit::dispatchGlobalAsync(kit::QueuePriority::High, [job = std::move(job), result = std::move(result), from = std::move(from), finish = std::move(finish)]() mutable {
        std::string error;
        auto made = MadePictureRendering::render(job, &error);
        job = {}; // the template's pixels are not needed on the way back
        // The screens travel on to the main thread: none may end its life on this worker.
        kit::dispatchMainAsync([made = std::move(made), error, result = std::move(result), from = std::move(from), finish = std::move(finish)]() {
            if (!made) {
                std::fprintf(stderr, "mirel: the made picture could not be rendered: %s\n", error.c_str());
                KXCommon::showGlobalHUDWithText(failureMessage, 2, 1);
                finish(std::nullopt);
                return;
            }
            storeMadePicture(*made, result, from, [made, finish] { finish(made); });
        });
    });
    return true;
}

void MadePictureSaver::storeMadePicture(const MadePicture& made, std::shared_ptr<SaveAndShareViewController> result,
    std::weak_ptr<kit::ViewController> from, std::function<void()> done)
{
    // The album answers later, on the main thread; the rest of the store step does not wait.
    auto albumDone = [result, from, made, done](bool saved) {
        if (!saved)
            KXCommon::showGlobalHUDWithText(failureMessage, 2, 1);
        if (result) {
            result->shareImage = made.picture;
            result->imageLocalName = made.key;
            result->heightAndWidthRatio = made.heightAndWidthRatio;
            result->savedToAlbum = saved;
            // Only over the screen that saved while the user still sees it: after a way back or
            // another screen opened meanwhile, the picture is kept without a screen nobody waits for.
            auto screen = from.lock();
            auto* nav = screen ? screen->navigationController() : nullptr;
            if (nav && nav->topViewController() == screen)
                nav->pushViewController(result, true);
        }
        if (done)
            done();
    };
    UIUtilTool::imageDataSaveToPhotoAlbum(made.bytes, albumDone);

    kit::ImageCache::shared().storeImage(made.picture, std::vector<std::uint8_t>(made.bytes.begin(), made.bytes.end()), made.key);
    LocalSaveModelPicModel row;
    row.imageName = made.key;
    row.imageUrl = made.key;
    if (!SQLiteManager::shareSQLiteManager().updateMadeManager(row))
        std::fprintf(stderr, "mirel: the made list could not be written\n");
    kit::NotificationCenter::defaultCenter().post(Notifications::updateEmojiKeyBoardMadeData);
}

} // namespace mirel
