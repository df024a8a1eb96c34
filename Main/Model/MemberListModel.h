#pragma once

#include "Kit/Core/Json.h"
#include "Main/Model/MemberModel.h"

#include <memory>
#include <vector>

namespace mirel {

// One group of a theme's member list; every member in it gets the group's level.
class MemberListModel {
public:
    long memberCount = 0;
    std::vector<std::shared_ptr<MemberModel>> memberArr;

    static std::shared_ptr<MemberListModel> initWithDictionary(const kit::Json& dictionary, long withMemberLever);

    template<class Map>
    void mapFields(Map& map)
    {
        map("memberCount", memberCount);
    }
};

} // namespace mirel
