#pragma once

#include "Kit/Core/Json.h"
#include "Main/Model/MemberInfoModel.h"

#include <memory>
#include <vector>

namespace mirel {

// One group of a theme's member summary (administrators or members).
class MemberThemeModel {
public:
    long memberCount = 0;
    long memberLevel = 0;   // set by the member-summary request: 1 administrators, 0 members
    std::vector<std::shared_ptr<MemberInfoModel>> memberArr;

    static std::shared_ptr<MemberThemeModel> initWithDictionary(const kit::Json& dictionary);

    template<class Map>
    void mapFields(Map& map)
    {
        map("memberCount", memberCount);
        map("memberLevel", memberLevel);
    }
};

} // namespace mirel
