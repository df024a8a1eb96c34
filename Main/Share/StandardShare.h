#pragma once

#include "Kit/Graphics/DecodeOptions.h"
#include "Kit/Graphics/Image.h"
#include "Kit/Net/PictureFile.h"
#include "Main/Share/DiscussShareV.h"
#include "Main/Share/QVShareV.h"
#include "Main/Share/ShareKitObject.h"
#include "Main/Support/PictureFileAct.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kit { class View; }

namespace mirel {

// How every screen that shares a picture uses the share sheets: the presentation (the sheet
// across the bottom edge, titled "分享到") and the handler that maps the sheet's tags to the
// share service and the photo album, with one usage event per tap.
class StandardShare {
public:
    // What a screen hands the standard handler. What is sent and saved is the file; the picture
    // shown (maybe a smaller stand-in: a cell's first frame) only gives the payload's thumbnail.
    struct Picture {
        // The picture's file: its bytes when the screen has them, else only its address (an
        // http(s) address or a made picture's key), whose bytes are fetched when an act needs them.
        kit::PictureFile file;
        kit::ImagePtr image;            // what the screen shows of it, for the thumbnail; may be null
        std::string eventMessage;       // the message of the usage events
        bool confirmsSave = false;      // the screen shows "保存成功" after a save
        std::weak_ptr<kit::View> view;  // where save messages show
        bool sendsUsageEvents = true;   // the discussion page's picture actions send none
        std::string title = "分享图片 "; // the payload's title (the discussion page's has no blank)
    };

    // The standard presentation: the shared sheet at the bottom edge across the whole width,
    // titled "分享到", shown, with the handler installed (replacing the previous screen's).
    // Answers the handler, which the screen keeps as its own shareHandler.
    static QVShareV::Handler present(QVShareV::Handler handler);
    static DiscussShareV::Handler presentDiscuss(DiscussShareV::Handler handler);

    // The standard handler for a picture.
    static QVShareV::Handler handler(Picture picture);
    static DiscussShareV::Handler discussHandler(Picture picture);

    // The payload of a picture whose file's bytes are at hand: the file's bytes as they are, a GIF
    // as an animation (kind 3, "分享gif"), any other picture as a picture (kind 1, "分享图片"),
    // with the picture shown as its thumbnail (none when nothing is shown). Kind 1 with no bytes
    // when the file's bytes are not at hand. Decodes nothing.
    static ShareKitObject makeObject(const Picture& picture);
    // The thumbnail of a file when no picture is shown: its first frame read small (a JPEG or PNG
    // at a reduced size, a GIF's first frame alone), so its cost is bounded by what the kit's
    // one-frame reads charge to the pixel budget, never the whole picture; at most 240 pixels a
    // side, its size in points its pixels. Null for bytes that do not decode. `full`: the downloader's limits, read on the main thread. Takes long for a large
    // file: perform() runs it on the worker pool.
    static kit::ImagePtr thumbnailOf(const kit::PictureFile& file, const kit::DecodeLimits& full);
    // What a tap on the tag does; any other tag does nothing. Without the file's bytes it fetches
    // them first (the loading sign over the screen's view meanwhile), and says failedText there
    // when they cannot be had: nothing is sent, saved or logged then. With nothing shown, the
    // share waits for the file's thumbnail, made on the worker pool.
    static void perform(std::int64_t tag, const Picture& picture);

    // withPictureFile for a share: runs `act` with the file, at once when its bytes are at hand,
    // else once they are fetched by its address under the loading sign over `view`; says
    // failedText over `view` (and never acts) when they cannot be had or there is no address.
    // Nothing happens after `view` has gone or the user has left it.
    static void withFile(const kit::PictureFile& file, const std::weak_ptr<kit::View>& view,
        std::function<void(const kit::PictureFile&)> act);
    static constexpr const char* failedText = kPictureFileUnavailable;

    // The file bytes the picture cache holds for a key; none when it holds no file.
    static std::optional<std::string> cachedBytes(const std::string& key);

private:
    // perform() once the file's bytes and the thumbnail are at hand.
    static void act(std::int64_t tag, std::string_view action, const Picture& picture);
};

} // namespace mirel
