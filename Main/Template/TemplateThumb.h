#pragma once

#include "Kit/Core/Weak.h"

#include <functional>
#include <memory>
#include <string>

namespace kit {
class ImageView;
}

namespace mirel {

// Loads the still picture at `path` on the picture server into a template tile's `view`: the
// loading picture meanwhile and the failure picture when it cannot be had. A failure that comes
// after the tile has moved on to another model (`stillShown` answers false) is dropped.
void loadTemplateThumb(kit::ImageView& view, const std::string& path, std::function<bool()> stillShown);

// The check for loadTemplateThumb: `cell` still lives and its `shown` model is still the one it
// holds now.
template <class Cell, class Model>
std::function<bool()> stillShowing(Cell* cell, std::shared_ptr<Model> Cell::*shown)
{
    std::weak_ptr<Cell> weak = kit::weakFrom(cell);
    std::weak_ptr<Model> forModel = cell->*shown;
    return [weak, forModel, shown] {
        auto self = weak.lock();
        return self && (*self).*shown == forModel.lock();
    };
}

} // namespace mirel
