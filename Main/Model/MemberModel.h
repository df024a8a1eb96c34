#pragma once

#include "Kit/Core/Json.h"

#include <cstdint>
#include <memory>
#include <string>

namespace mirel {

// One member of a theme's member list.
class MemberModel {
public:
    std::string avatar;
    long memberLevel = 0;        // 2 founder, 1 administrator, 0 member: the group it is listed in
    std::string name;
    std::int64_t userId = 0;
    std::int64_t silentTime = 0; // silence left, 0 when not silenced

    static std::shared_ptr<MemberModel> initWithDictionary(const kit::Json& dictionary);

    template<class Map>
    void mapFields(Map& map)
    {
        map("avatar", avatar);
        map("memberLevel", memberLevel);
        map("name", name);
        map("userId", userId);
        map("silentTime", silentTime);
    }
};

} // namespace mirel
