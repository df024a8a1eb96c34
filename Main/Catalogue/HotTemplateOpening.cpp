/*
 * Turns a hot or animated list entry into the caption maker's template type and opens it through
 * the shared opening path, adding two usage events for the entry's id.
 */
#include "Main/Catalogue/HotTemplateOpening.h"

#include "Main/Make/EditViewController.h"
#include "Main/Network/LogActions.h"
#include "Main/Network/LogRequestModel.h"
#include "Main/Template/TemplateOpening.h"

#include <string>

namespace mirel {

TemplateModel templateFromHot(const CategoryHotModel& model)
{
    // The fields are carried over one by one, so a field added to both models reaches the maker
    // only once it is assigned here too.
    TemplateModel t;
    t.templateId = model.templateId;
    t.is_hot = model.is_hot;
    t.is_gif = model.is_gif;
    t.num = model.num;
    t.pic = model.pic;
    t.position = model.position;
    t.text = model.text;
    t.thumb = model.thumb;
    t.time = model.time;
    t.title = model.title;
    t.with_text = model.with_text;
    t.style = model.style;
    t.gif_thumb = model.gif_thumb;
    t.isPlay = model.isPlay;
    t.playTag = model.playTag;
    return t;
}

std::shared_ptr<EditViewController> openHotTemplate(kit::View& grid, const CategoryHotModel& model, kit::ImagePtr shownPicture,
    const std::function<void()>& gridSteps)
{
    const std::int64_t templateId = model.templateId;
    // The lambda holds `gridSteps` and `templateId` by reference, so it must not be called after
    // this function has returned.
    return openTemplate(grid, templateFromHot(model), std::move(shownPicture), [&] {
        if (gridSteps)
            gridSteps();
        const std::string id = std::to_string(templateId);
        LogRequestModel::postJsonLogWithAction(LogAction::template_click_icon, id);
        LogRequestModel::postJsonLogWithAction(LogAction::combination_home_template, id);
    });
}

} // namespace mirel
