#pragma once

#include "Kit/Core/Json.h"

#include <cstdint>
#include <memory>
#include <string>

namespace mirel {

// One hot search word of the search screen.
class HotSearchModel {
public:
    std::int64_t searchId = 0;
    std::string name;

    static std::shared_ptr<HotSearchModel> initWithDictionary(const kit::Json& dictionary);

    template<class Map>
    void mapFields(Map& map)
    {
        map("searchId", searchId);
        map("name", name);
    }
};

} // namespace mirel
