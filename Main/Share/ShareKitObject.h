#pragma once

#include "Kit/Graphics/Image.h"

#include <cstdint>
#include <string>

namespace mirel {

// One thing to share, filled field by field by the caller. Which fields count depends on the
// kind; the others are ignored.
class ShareKitObject {
public:
    enum Kind : std::int64_t { WebPage = 0, Picture = 1, Text = 2, AnimatedPicture = 3 };

    std::string title;      // the message's title; for a text the text that is sent
    std::string desc;       // the message's description
    std::int64_t type = 0;  // a Kind; other values share nothing
    kit::ImagePtr img;      // the picture (kinds 1 and 3); thumbnails and previews come from it
    std::string url;        // the web page's address (kind 0)
    // The picture's file bytes, sent as they are (kind 3 always; kind 1 when given, else the
    // picture is encoded as a JPEG)
    std::string imageData;
};

} // namespace mirel
