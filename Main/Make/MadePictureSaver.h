#pragma once

#include "Main/Make/MadePicture.h"

#include <functional>
#include <memory>
#include <optional>

namespace kit { class ViewController; }

namespace mirel {

class SaveAndShareViewController;

// Saves a made picture and opens the result screen, in this order: render (on a worker: an
// animation's GIF bytes read, captioned and encoded one frame at a time, the key), then store
// (the photo album and the image cache's file, both answering on the main thread; then the
// made-list row, only once the file is written, and "updateEmojiKeyBoardMadeData"), then the
// result screen pushed onto the stack of the screen that saved, while that screen is still the
// top of it. One save at a time: while one runs, another is refused, so a double tap stores once.
//
// Every store reports its outcome: when the album, the file or the row fails, "保存失败" is
// shown and the result screen's note says only what was kept; when nothing was kept there is no
// result screen. The completion (or `done`) runs before "保存失败" is shown, so a caller's own
// saving overlay is gone by the time the failure is said.
class MadePictureSaver : public std::enable_shared_from_this<MadePictureSaver> {
public:
    static constexpr const char* failureMessage = "保存失败";

    // How a save ended (main thread): the made picture (its bytes handed on to the stores), or
    // none when nothing could be made or nothing of it was kept.
    using Completion = std::function<void(const std::optional<MadePicture>& made)>;

    bool isSaving() const { return m_saving; }

    // Renders the job on a worker (the caption maker's, or the free editor's: the same overlay on
    // every frame, or a snapshot as the still picture), then stores the picture and pushes `result` onto the
    // navigation stack of `from` (held weakly: a screen that is gone is not pushed onto).
    // False when a save is already under way (nothing happens then).
    bool saveCaption(MadePictureRendering::CaptionJob job, std::shared_ptr<SaveAndShareViewController> result,
        std::weak_ptr<kit::ViewController> from, Completion completion = {});

    // The store step of every save, on the main thread: the album write and the image cache's
    // file, then the made-list row once the file is written, the notification; then the result
    // screen, given the picture, its key, its ratio and what was kept, is pushed. `done` tells
    // whether anything was kept (the album or the made list).
    static void storeMadePicture(const MadePicture& made, std::shared_ptr<SaveAndShareViewController> result,
        std::weak_ptr<kit::ViewController> from, std::function<void(bool stored)> done = {});
    // The same, handing the bytes on to the stores (`made->bytes` is empty afterwards).
    static void storeMadePicture(std::shared_ptr<MadePicture> made, std::shared_ptr<SaveAndShareViewController> result,
        std::weak_ptr<kit::ViewController> from, std::function<void(bool stored)> done = {});

private:
    bool m_saving = false;
};

} // namespace mirel
