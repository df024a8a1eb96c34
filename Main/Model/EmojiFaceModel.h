#pragma once

#include "Kit/Graphics/Image.h"

#include <memory>
#include <string>
#include <vector>

namespace mirel {

// One tile of the picture keyboard.
struct EmojiFaceModel {
    static constexpr const char* addTileMarker = "添加本地图片";
    static constexpr const char* blankTileMarker = "空白cell";

    kit::ImagePtr img;
    bool selectViewHide = true;  // true: not chosen, check mark hidden
    std::string imgUrl;          // the picture's address or picture key; its identity towards the owner
    std::string addLocalPhoto;   // addTileMarker, blankTileMarker, or empty for a picture
    kit::ImagePtr staticImg;
};

using EmojiFaceModelPtr = std::shared_ptr<EmojiFaceModel>;
// A page of the keyboard: at most eight tiles.
using EmojiFacePage = std::vector<EmojiFaceModelPtr>;
using EmojiFacePages = std::vector<EmojiFacePage>;

} // namespace mirel
