#pragma once

#include "Kit/Core/Json.h"

#include <cstdint>
#include <memory>
#include <string>

namespace mirel {

// The signed-in user's record, read from the top level of the "user/" reply.
class UserInfoModel {
public:
    std::int64_t userInfoModelId = 0;
    std::string name;   // the nickname
    std::string avatar; // the avatar's path on the picture host

    // Fills by property name, then reads "id" as a 64-bit integer (0 when absent). A value of
    // the wrong kind leaves its field as it was.
    static std::shared_ptr<UserInfoModel> fromDictionary(const kit::Json& dictionary);
};

} // namespace mirel
