#pragma once

#include <cstdint>
#include <string>

namespace mirel {

// One display row of an announcement: its text, or one of its pictures.
class TopPostDetailCommentModel {
public:
    std::string avatar;
    std::string name;
    std::string content;
    std::string emotionString;      // empty on the text row
    std::int64_t publishTime = 0;
    long announceInfoId = 0;
};

} // namespace mirel
