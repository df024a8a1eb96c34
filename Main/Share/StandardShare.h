#pragma once

#include "Kit/Graphics/Image.h"
#include "Kit/Net/PictureFile.h"
#include "Main/Share/DiscussShareV.h"
#include "Main/Share/QVShareV.h"
#include "Main/Share/ShareKitObject.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kit { class View; }

namespace mirel {

// How every screen that shares a picture uses the share sheets: the presentation (the sheet
// across the bottom edge, titled "分享到") and the handler that maps the sheet's tags to the
// share service and the photo album, with one usage event per tap.
class StandardShare {
public:
    // What a screen hands the standard handler.
    struct Picture {
        // The picture's file: what is saved, and sent when it is a GIF, whatever `image` shows.
        kit::PictureFile file;
        kit::ImagePtr image;            // the picture shown; nothing is shared without one
        std::string cacheKey;           // its key in the picture cache (an animated picture's file bytes)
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

    // The payload: a picture (kind 1, the picture's title / "分享图片"), or, for an animated picture
    // whose file bytes the cache holds, those bytes (kind 3, "分享gif").
    static ShareKitObject makeObject(const Picture& picture);
    // What a tap on the tag does; any other tag does nothing.
    static void perform(std::int64_t tag, const Picture& picture);

    // The file bytes the picture cache holds for a key; none when it holds no file.
    static std::optional<std::string> cachedBytes(const std::string& key);
};

} // namespace mirel
