#pragma once

#include "Kit/Core/Json.h"

#include <cstdint>
#include <memory>
#include <string>

namespace mirel {

// The announcement shown above the newest templates.
class AnnounceModel {
public:
    std::string text;
    std::string title;

    static std::shared_ptr<AnnounceModel> initWithDictionary(const kit::Json& dictionary);

    template<class Map>
    void mapFields(Map& map)
    {
        map("text", text);
        map("title", title);
    }
};

} // namespace mirel
