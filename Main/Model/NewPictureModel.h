#pragma once

#include "Kit/Core/Json.h"
#include "Kit/Graphics/Geometry.h"
#include "Kit/Graphics/Image.h"

#include <cstdint>
#include <memory>
#include <string>

namespace mirel {

// One picture of the newest-pictures feed and of a theme's picture wall.
class NewPictureModel {
public:
    std::string url;        // path on the picture host, or a full address
    std::int64_t picId = 0;
    kit::Size picSize;      // set once the picture's size is known, to lay the feed out
    kit::ImagePtr img;      // the loaded picture

    static std::shared_ptr<NewPictureModel> initWithDictionary(const kit::Json& dictionary);

    template<class Map>
    void mapFields(Map& map)
    {
        map("url", url);
        map("picId", picId);
    }
};

} // namespace mirel
