#include "Main/Make/MadePictureSaver.h"

#include "Kit/Core/Files.h"
#include "Kit/Core/NotificationCenter.h"
#include "Kit/Core/Paths.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Core/TemporaryFiles.h"
#include "Kit/Net/ImageCache.h"
#include "Kit/UI/Navigation/NavigationController.h"
#include "Main/Foundation/Registry.h"
#include "Main/Make/SaveAndShareViewController.h"
#include "Main/Store/SQLiteManager.h"
#include "Main/Support/KXCommon.h"
#include "Main/Support/UIUtilTool.h"

#include <cstdio>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <filesystem>
#include <string>
#include <utility>

namespace mirel {

bool MadePictureSaver::saveCaption(MadePictureRendering::CaptionJob job, std::shared_ptr<SaveAndShareViewController> result,
    std::weak_ptr<kit::ViewController> from, Completion completion)
{
    if (m_saving)
        return false;
    m_saving = true;
    // The result screen plays a made animation from its stored file; of its frames the save
    // keeps only the first, as a still of the size that screen shows it at.
    if (job.animated && (job.shownPixels.width <= 0 || job.shownPixels.height <= 0))
        job.shownPixels = SaveAndShareViewController::pictureViewPixels();
    // A made animation is written to a file of its own as it is made; the album and the image
    // cache each take that file (a second name for it where the disk allows), so its bytes are
    // never held in memory, let alone once for each store. Named as a temporary file, so one
    // left by a killed process is cleared at the next start.
    if (job.animated && job.bytesFile.empty())
        job.bytesFile = kit::temporaryPathFor(kit::Paths::caches() / "made-picture.gif");
    std::weak_ptr<MadePictureSaver> weak = weak_from_this();
    auto finish = [weak, completion](std::optional<MadePicture> made) {
        if (auto self = weak.lock())
            self->m_saving = false;
        if (completion)
            completion(made);
    };
    kit::dispatchGlobalAsync(kit::QueuePriority::High, [job = std::move(job), result = std::move(result), from = std::move(from), finish = std::move(finish)]() mutable {
        std::string error;
        auto made = MadePictureRendering::render(job, &error);
        if (!made && !job.bytesFile.empty()) {
            std::error_code ec;
            std::filesystem::remove(job.bytesFile, ec);
        }
        job = {}; // the template's bytes are not needed on the way back
#ifdef __GLIBC__
        // The job's buffers were freed on the writer's threads, into arenas the allocator keeps
        // mapped: given back now, so the app does not go on holding them beside the result
        // screen.
        malloc_trim(0);
#endif
        // The screens travel on to the main thread: none may end its life on this worker.
        kit::dispatchMainAsync([made = std::move(made), error, result = std::move(result), from = std::move(from), finish = std::move(finish)]() mutable {
            if (!made) {
                std::fprintf(stderr, "mirel: the made picture could not be rendered: %s\n", error.c_str());
                // The caller takes its saving overlay down first: the failure is said alone.
                finish(std::nullopt);
                KXCommon::showGlobalHUDWithText(failureMessage, 2, 1);
                return;
            }
            auto kept = std::make_shared<MadePicture>(std::move(*made));
            storeMadePicture(kept, result, from, [kept, finish](bool stored) mutable {
                finish(stored ? std::optional<MadePicture>(std::move(*kept)) : std::nullopt);
            });
        });
    });
    return true;
}

void MadePictureSaver::storeMadePicture(const MadePicture& made, std::shared_ptr<SaveAndShareViewController> result,
    std::weak_ptr<kit::ViewController> from, std::function<void(bool stored)> done)
{
    storeMadePicture(std::make_shared<MadePicture>(made), std::move(result), std::move(from), std::move(done));
}

void MadePictureSaver::storeMadePicture(std::shared_ptr<MadePicture> made, std::shared_ptr<SaveAndShareViewController> result,
    std::weak_ptr<kit::ViewController> from, std::function<void(bool stored)> done)
{
    // The album and the picture file answer later, on the main thread. The made-list row is
    // written only once the picture file is: a row never stands for a picture that is not there
    // (after a full disk, or a kill between the two).
    struct Outcome {
        int waiting = 2;
        bool inAlbum = false;
        bool fileWritten = false;
    };
    auto outcome = std::make_shared<Outcome>();
    auto settle = [outcome, made, result, from, done]() {
        if (--outcome->waiting > 0)
            return;
        if (!made->file.empty()) {
            // Both stores have their own names for the file (or copies) now.
            kit::dispatchGlobalAsync(kit::QueuePriority::Default, [file = std::exchange(made->file, {})] {
                std::error_code ec;
                std::filesystem::remove(file, ec);
            });
        }
        bool listed = false;
        if (outcome->fileWritten) {
            LocalSaveModelPicModel row;
            row.imageName = made->key;
            row.imageUrl = made->key;
            listed = SQLiteManager::shareSQLiteManager().updateMadeManager(row);
            if (!listed)
                std::fprintf(stderr, "mirel: the made list could not be written\n");
        }
        if (listed)
            kit::NotificationCenter::defaultCenter().post(Notifications::updateEmojiKeyBoardMadeData);
        const bool stored = outcome->inAlbum || listed;
        if (result && stored) {
            result->shareImage = made->picture;
            result->sharesAnimation = made->animated;
            // The screen plays the animation from the cache's file, opened before anything can
            // replace it (the file's own name for it is gone by then).
            result->animationFile = made->animated && outcome->fileWritten ? kit::ImageCache::shared().diskPathForKey(made->key)
                                                                          : std::filesystem::path();
            result->imageLocalName = made->key;
            result->heightAndWidthRatio = made->heightAndWidthRatio;
            result->savedToAlbum = outcome->inAlbum;
            result->savedToMadeList = listed;
            // Only over the screen that saved while the user still sees it: after a way back or
            // another screen opened meanwhile, the picture is kept without a screen nobody waits for.
            auto screen = from.lock();
            auto* nav = screen ? screen->navigationController() : nullptr;
            if (nav && nav->topViewController() == screen)
                nav->pushViewController(result, true);
        }
        // The caller's saving overlay goes before the failure is said, never under it.
        if (done)
            done(stored);
        if (!outcome->inAlbum || !listed)
            KXCommon::showGlobalHUDWithText(failureMessage, 2, 1);
    };
    // A smaller copy made for the result screen is not the key's picture: only the bytes are kept
    // then, and a later look-up decodes them whole.
    if (!made->file.empty()) {
        kit::ImageCache::shared().storeImageFile(made->wholePicture() ? made->picture : nullptr, made->file, made->key,
            [outcome, settle](bool written) {
                outcome->fileWritten = written;
                settle();
            });
        UIUtilTool::imageFileSaveToPhotoAlbum(made->file, [outcome, settle](bool saved) {
            outcome->inAlbum = saved;
            settle();
        });
        return;
    }
    kit::ImageCache::shared().storeImage(made->wholePicture() ? made->picture : nullptr,
        std::vector<std::uint8_t>(made->bytes.begin(), made->bytes.end()), made->key, [outcome, settle](bool written) {
            outcome->fileWritten = written;
            settle();
        });
    // The album takes the bytes themselves: a large animation is not held a third time.
    UIUtilTool::imageDataSaveToPhotoAlbum(std::move(made->bytes), [outcome, settle](bool saved) {
        outcome->inAlbum = saved;
        settle();
    });
    made->bytes.clear();
}

} // namespace mirel
