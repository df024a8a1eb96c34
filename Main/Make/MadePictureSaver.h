#pragma once

#include "Main/Make/MadePicture.h"

#include <functional>
#include <memory>

namespace kit { class ViewController; }

namespace mirel {

class SaveAndShareViewController;

// Saves a made picture and opens the result screen, in this order: render (on a worker: the
// overlay on every frame, quantising, encoding, the key), then store (main thread: the photo
// album, the image cache, the made list, "updateEmojiKeyBoardMadeData"), then the result screen
// pushed onto the stack of the screen that saved, while that screen is still the top of it. One save at a time: while one runs, another
// is refused, so a double tap stores once.
//
// The album write reports its outcome: when it fails the made list and the cache still keep the
// picture, "保存失败" is shown and the result screen's note says only what was kept.
class MadePictureSaver : public std::enable_shared_from_this<MadePictureSaver> {
public:
    static constexpr const char* failureMessage = "保存失败";

    // How a save ended (main thread): the made picture, or none when nothing could be made (then
    // nothing was written).
    using Completion = std::function<void(const std::optional<MadePicture>& made)>;

    bool isSaving() const { return m_saving; }

    // Renders the job on a worker (the caption maker's, or the free editor's: the same overlay on
    // every frame, or a snapshot as the still picture), then stores the picture and pushes `result` onto the
    // navigation stack of `from` (held weakly: a screen that is gone is not pushed onto).
    // False when a save is already under way (nothing happens then).
    bool saveCaption(MadePictureRendering::CaptionJob job, std::shared_ptr<SaveAndShareViewController> result,
        std::weak_ptr<kit::ViewController> from, Completion completion = {});

    // The store step of every save, on the main thread: the album write, the image cache, the
    // made-list row, the notification; then the result screen, given the picture, its key and
    // its ratio, is pushed once the album has answered.
    static void storeMadePicture(const MadePicture& made, std::shared_ptr<SaveAndShareViewController> result,
        std::weak_ptr<kit::ViewController> from, std::function<void()> done = {});

private:
    bool m_saving = false;
};

} // namespace mirel
