/*
 * Holds one member's id, name and avatar, filled by initWithDictionary.
 */
#pragma once

#include "Kit/Core/Json.h"

#include <cstdint>
#include <memory>
#include <string>

namespace mirel {

// One member of a theme's member summary.
class MemberInfoModel {
public:
    std::int64_t userId = 0;
    std::string name;
    std::string avatar;

    static std::shared_ptr<MemberInfoModel> initWithDictionary(const kit::Json& dictionary);

    // These long names are mapped first; the short-key reads in initWithDictionary then replace
    // all three values.
    template<class Map>
    void mapFields(Map& map)
    {
        map("userId", userId);
        map("name", name);
        map("avatar", avatar);
    }
};

} // namespace mirel
