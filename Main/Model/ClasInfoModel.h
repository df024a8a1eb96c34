/*
 * Holds a category's texts and id; mapFields ties each member to a key of its own name, and
 * initWithDictionary adds the id from "id".
 */
#pragma once

#include "Kit/Core/Json.h"

#include <cstdint>
#include <memory>
#include <string>

namespace mirel {

// A category record with its description and icon.
class ClasInfoModel {
public:
    std::string desc;
    std::string icon;
    long clasInfoModelId = 0;
    std::string title;

    static std::shared_ptr<ClasInfoModel> initWithDictionary(const kit::Json& dictionary);

    template<class Map>
    void mapFields(Map& map)
    {
        map("desc", desc);
        map("icon", icon);
        map("clasInfoModelId", clasInfoModelId);
        map("title", title);
    }
};

} // namespace mirel
