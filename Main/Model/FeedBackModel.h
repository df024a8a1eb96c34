/*
 * Carries one feedback message as plain fields, each tied in mapFields to a JSON key spelled
 * exactly like the field.
 */
#pragma once

#include "Kit/Core/Json.h"

#include <cstdint>
#include <memory>
#include <string>

namespace mirel {

// One message of the feedback conversation.
class FeedBackModel {
public:
    std::string content;
    std::int64_t created_at = 0;
    long is_failed = 0;
    std::int64_t reply_id = 0;
    std::string type;            // "user_reply" or "dev_reply"
    std::string pic_id;
    std::string avatar;

    static std::shared_ptr<FeedBackModel> initWithDictionary(const kit::Json& dictionary);

    // A field left out of this list stays at its default, since initWithDictionary reads no key by
    // hand.
    template<class Map>
    void mapFields(Map& map)
    {
        map("content", content);
        map("created_at", created_at);
        map("is_failed", is_failed);
        map("reply_id", reply_id);
        map("type", type);
        map("pic_id", pic_id);
        map("avatar", avatar);
    }
};

} // namespace mirel
