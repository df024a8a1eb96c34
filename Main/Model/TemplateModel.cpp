#include "Main/Model/TemplateModel.h"

#include "Kit/Core/JsonModel.h"

namespace mirel {

std::shared_ptr<TemplateModel> TemplateModel::initWithDictionary(const kit::Json& dictionary)
{
    auto model = std::make_shared<TemplateModel>();
    kit::mapJson(*model, dictionary);
    model->templateId = kit::readInt64(dictionary, "id");
    // The play mark is only replaced when the server says something about it.
    if (kit::jsonHasKey(dictionary, "play_tag"))
        model->playTag = kit::readFlag(dictionary, "play_tag");
    return model;
}

} // namespace mirel
