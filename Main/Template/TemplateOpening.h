#pragma once

#include "Kit/Graphics/Image.h"
#include "Main/Model/TemplateModel.h"

#include <functional>
#include <memory>

namespace kit {
class View;
}

namespace mirel {

class EditViewController;

// What every template grid does when a template is tapped: a caption maker gets the template's
// inputs (with the picture the tile shows at that moment), the grid's own steps run (stopping an
// animated tile, usage events, a click report), and the maker is pushed, animated, onto the
// navigation stack of the screen that holds the grid. Returns the maker, or none when the grid
// is on no navigation stack (nothing is pushed then, and the grid's steps do not run).
std::shared_ptr<EditViewController> openTemplate(kit::View& grid, const TemplateModel& model, kit::ImagePtr shownPicture,
    const std::function<void()>& gridSteps);

} // namespace mirel
