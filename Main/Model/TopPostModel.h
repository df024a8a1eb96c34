#pragma once

#include "Kit/Core/Json.h"

#include <cstdint>
#include <memory>
#include <string>

namespace mirel {

// A pinned post of the duel square's feeds.
class TopPostModel {
public:
    std::int64_t topPostModelId = 0;
    std::string title;

    static std::shared_ptr<TopPostModel> initWithDictionary(const kit::Json& dictionary);

    template<class Map>
    void mapFields(Map& map)
    {
        map("topPostModelId", topPostModelId);
        map("title", title);
    }
};

} // namespace mirel
