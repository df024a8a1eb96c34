#pragma once

#include "Kit/Graphics/Image.h"

#include <string>

namespace mirel {

// A small picture record, filled only through its members.
struct LocationStoreModel {
    kit::ImagePtr img;
    std::string imgName;
    kit::ImagePtr staticImg;
    std::string isfromWhere;
};

} // namespace mirel
