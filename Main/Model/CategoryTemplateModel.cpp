/*
 * Builds one update from JSON: the map fills its number and date, and the nested "templates" entry
 * becomes a list of template models.
 */
#include "Main/Model/CategoryTemplateModel.h"

#include "Kit/Core/JsonModel.h"
#include "Main/Model/ModelList.h"

namespace mirel {

std::shared_ptr<CategoryTemplateModel> CategoryTemplateModel::initWithDictionary(const kit::Json& dictionary)
{
    auto model = std::make_shared<CategoryTemplateModel>();
    kit::mapJson(*model, dictionary);
    model->templatesArr = readModels<TemplateModel>(dictionary, "templates");
    return model;
}

} // namespace mirel
