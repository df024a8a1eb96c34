#pragma once

#include "Kit/Graphics/Image.h"
#include "Kit/Net/PictureFile.h"

#include <functional>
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
    // Empty when there is no picture or it cannot be encoded.
    static std::string make(const kit::ImagePtr& image, std::string_view ending);
    // The text the digest is taken of, for given JPEG bytes.
    static std::string shareText(std::string_view jpegBytes);

    // make() off the main thread, once per picture: a key costs a JPEG encode and a digest
    // (about 18 ms for a 1000x1000 picture), more than a frame. The key is worked out on the
    // worker pool the first time a picture is asked for and kept while the picture lives; `done`
    // runs on the main thread, with the key (empty when there is none).
    static void makeAsync(const kit::ImagePtr& image, std::string_view ending, std::function<void(const std::string& key)> done);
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
    static void makeAsync(const kit::PictureFile& file, std::string_view ending, std::function<void(const std::string& key)> done);
    static std::optional<std::string> knownKey(const kit::PictureFile& file, std::string_view ending);

private:
    static std::string keyOfFile(const kit::PictureFile& file, std::string_view ending);

public:
    // How many keys have been worked out (tests hold the once-per-picture rule with it).
    static long madeCount();
    // How many of them were worked out on the main thread (screens should make none there).
    static long madeOnMainThreadCount();
};

} // namespace mirel
