#pragma once

#include "Kit/Graphics/Image.h"

namespace mirel {

// One picture slot of the new-post screen.
class PictureContentModel {
public:
    kit::ImagePtr img;
    bool isShowDelete = false;   // the slot shows its delete mark
};

} // namespace mirel
