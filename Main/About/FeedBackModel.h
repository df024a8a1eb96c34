#pragma once

#include "Kit/Core/Json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mirel {

// One message of the feedback conversation. The records come from an outside service, so each
// key is read only from a value of its own kind: texts from strings, the time from an integer or
// a text of digits. A record with a key of another kind is not shown at all; null counts as
// absent.
struct FeedBackModel {
    std::optional<std::string> content; // absent for a picture-only message
    std::int64_t created_at = 0;        // milliseconds since 1970
    std::string type;                   // "user_reply" or "dev_reply"
    std::optional<std::string> pic_id;

    bool isUserReply() const { return type == "user_reply"; }
    bool hasContent() const { return content.has_value(); }

    static std::optional<FeedBackModel> fromRecord(const kit::Json& record);
    // Every record that reads, in order.
    static std::vector<FeedBackModel> fromConversation(const kit::Json& records);
};

} // namespace mirel
