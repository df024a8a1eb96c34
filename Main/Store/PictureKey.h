#pragma once

#include "Kit/Core/RunLoop.h"
#include "Kit/Graphics/Image.h"
#include "Kit/Net/PictureFile.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace mirel {

// The name a picture is known by locally, made from its own bytes: the picture encoded as JPEG
// at quality 1.0 with the kit's pinned encoder, those bytes written as text ("<ffd8ffe0 00104a46
// 49>": lower-case hexadecimal, a blank after every fourth byte but the last, in angle
// brackets) followed by "_share", the MD5 of that text in upper-case hexadecimal, then the
// ending. Pictures from elsewhere end in ".gif", pictures made in the app in ".png".
class PictureKey {
public:
    // Held by a caller while it waits for a key being worked out (null when there is nothing to
    // wait for). Once no caller holds one, the work stops where it is (a camera photo's key takes
    // seconds of a worker and, turned, a scratch file) and nothing of it is kept: the next ask
    // starts afresh. A caller that asks again while it stops is served by the work started again.
    using Wait = std::shared_ptr<const void>;

    // Empty when there is no picture or it cannot be encoded.
    static std::string make(const kit::ImagePtr& image, std::string_view ending);
    // The text the digest is taken of, for given JPEG bytes.
    static std::string shareText(std::string_view jpegBytes);

    // make() off the main thread, once per picture: a key costs a JPEG encode and a digest
    // (about 18 ms for a 1000x1000 picture), more than a frame. The key is worked out on the
    // worker pool the first time a picture is asked for and kept while the picture lives; `done`
    // runs on the main thread, with the key (empty when there is none), if the caller still holds
    // the Wait returned (a caller that let go hears nothing). Keys take at most all the pool's workers but one
    // (kit::WorkerLane), so cells' decodes always find one.
    [[nodiscard]] static Wait makeAsync(const kit::ImagePtr& image, std::string_view ending, std::function<void(const std::string& key)> done);
    // The key of a picture worked out already and still alive; nothing while it is being worked
    // out or was never asked for.
    static std::optional<std::string> knownKey(const kit::ImagePtr& image, std::string_view ending);
    // The key of a picture's file: its first frame at the file's own size, keyed as make() keys a
    // picture, so a file and the picture decoded whole from it share one key. Never of a stand-in
    // shown smaller. The frame is never held whole: it is encoded a band of rows at a time as it
    // is decoded (kit::FirstFrameJpeg), what that holds charged to the budget for decoded pixels,
    // so any picture a cell can show has a key (a photo larger than a whole decode's frame limit
    // too). Made only when an act needs it (a list reads a favourite by its address). Empty when
    // the file cannot be read.
    static std::string make(const kit::PictureFile& file, std::string_view ending);
    // (Keyed once per content: the same bytes read again give the kept key without a decode.)
    // make() of a file off the main thread, once per file's bytes, as makeAsync of a picture.
    [[nodiscard]] static Wait makeAsync(const kit::PictureFile& file, std::string_view ending, std::function<void(const std::string& key)> done);
    static std::optional<std::string> knownKey(const kit::PictureFile& file, std::string_view ending);
    // Work that keys files itself (a pick of photos keyed one after another) runs where keys run,
    // on the key lane, so it too leaves the cells a worker.
    static void dispatchKeyWork(kit::Task work);

private:
    // make() of a file, or nothing when `abandoned` said to stop first.
    static std::optional<std::string> makeUnless(const kit::PictureFile& file, std::string_view ending, const std::function<bool()>& abandoned);
    static std::optional<std::string> keyOfFile(const kit::PictureFile& file, std::string_view ending, const std::function<bool()>& abandoned);

public:
    // How many keys have been worked out (tests hold the once-per-picture rule with it).
    static long madeCount();
    // How many of them were worked out on the main thread (screens should make none there).
    static long madeOnMainThreadCount();
};

} // namespace mirel
