#pragma once

#include "Kit/Core/Json.h"

#include <cstdint>
#include <string>

namespace mirel {

// The heading of a discussion post or of one of its replies: author, role, time, floor, likes
// and the ids needed to like it.
class DisCussPostTopModel {
public:
    std::string titleStr;
    std::string contentStr;
    std::string commenterAvatar;
    std::string commenterName;
    std::string commenterRole;   // "founder", "assist" or "user"
    std::int64_t postTime = 0;
    bool isLike = false;
    std::int64_t likeCount = 0;
    bool isTop = false;
    bool isEssence = false;
    bool isDisCuss = false;
    std::int64_t floor = 0;
    std::int64_t themeId = 0;
    std::int64_t topicId = 0;
    std::int64_t commentId = 0;
    bool isManager = false;
    std::int64_t managerId = 0;  // the author's user id

    // Fills the head-post fields from a "post_info" object. A key that is missing, null or of
    // the wrong kind leaves its field as it was; the caller sets themeId and topicId.
    void initWithDictionary(const kit::Json& dictionary);
};

} // namespace mirel
