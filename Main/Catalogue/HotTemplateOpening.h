#pragma once

#include "Kit/Graphics/Image.h"
#include "Main/Model/CategoryHotModel.h"
#include "Main/Model/TemplateModel.h"

#include <functional>
#include <memory>

namespace kit {
class View;
}

namespace mirel {

class EditViewController;

// The template fields of a hot or animated list entry, as the caption maker takes them.
TemplateModel templateFromHot(const CategoryHotModel& model);

// Opens a hot or animated list template in the caption maker the way every template grid does
// (openTemplate), with the usage events "template_click_icon" and "combination_home_template"
// sent after `gridSteps`. Returns the maker, or none when the grid is on no navigation stack.
std::shared_ptr<EditViewController> openHotTemplate(kit::View& grid, const CategoryHotModel& model, kit::ImagePtr shownPicture,
    const std::function<void()>& gridSteps = {});

} // namespace mirel
