#pragma once

#include "Kit/Graphics/Image.h"

#include <memory>
#include <string>
#include <vector>

namespace mirel {

// One entry of a local picture list (recently used, favourites, made).
struct LocalSaveModelPicModel {
    std::string imageUrl;  // the full address of a server picture, or the picture key of one made on the device
    std::string imageName; // the picture key; identifies the entry within its list
    kit::ImagePtr img;     // a picture a caller may attach for display; never stored
};

using LocalSaveModelPicList = std::vector<std::shared_ptr<LocalSaveModelPicModel>>;

} // namespace mirel
