#pragma once

#include "Kit/Graphics/Image.h"

#include <cstdint>
#include <string>

namespace mirel {

// One display row of a picture duel's reply: the reply's text, or one of its pictures.
class DuelDetailComListModel {
public:
    // The publishTime of a row that shows no time (the later picture rows of a reply).
    static constexpr std::int64_t kNoTime = -1314;

    std::string avatar;
    std::string name;
    std::string content;             // the reply's text, on its text row and on each picture row
    std::string emotionString;       // the picture's path; empty on a text row
    std::int64_t publishTime = 0;    // milliseconds since 1970, or kNoTime
    std::int64_t duelDetailComListId = 0;
    std::int64_t ownerId = 0;
    bool showButton = false;
    kit::ImagePtr img;
    std::string avatarMemoryCache;
    std::string emotionStringMemoryCache;
    std::int64_t originalPosterId = 0;
    // The picture's key in the local lists, made from its file by the first act that needed it
    // and kept here, so no later act or layout works it out again; empty until then.
    std::string pictureKey;
    // A collect of the picture is under way (its file fetched or its key worked out): its button
    // stays disabled, so a second tap saves no second copy.
    bool collecting = false;
};

} // namespace mirel
