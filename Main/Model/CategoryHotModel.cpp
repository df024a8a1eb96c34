/*
 * Builds a template from JSON in two passes: the field map first, then explicit reads for the keys
 * that need another name or a flag conversion.
 */
#include "Main/Model/CategoryHotModel.h"

#include "Kit/Core/JsonModel.h"

namespace mirel {

std::shared_ptr<CategoryHotModel> CategoryHotModel::initWithDictionary(const kit::Json& dictionary)
{
    auto model = std::make_shared<CategoryHotModel>();
    kit::mapJson(*model, dictionary);
    // These reads follow mapJson so that their results are the ones that stay.
    model->templateId = kit::readInt64(dictionary, "id");
    model->is_hot = kit::readFlag(dictionary, "is_hot");
    model->is_gif = kit::readFlag(dictionary, "is_gif");
    model->playTag = kit::readFlag(dictionary, "play_tag");
    return model;
}

} // namespace mirel
