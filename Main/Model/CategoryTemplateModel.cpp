#include "Main/Model/CategoryTemplateModel.h"

#include "Kit/Core/JsonModel.h"

namespace mirel {

std::shared_ptr<CategoryTemplateModel> CategoryTemplateModel::initWithDictionary(const kit::Json& dictionary)
{
    auto model = std::make_shared<CategoryTemplateModel>();
    kit::mapJson(*model, dictionary);
    for (const kit::Json& entry : kit::readList(dictionary, "templates")) {
        if (entry.is_object())
            model->templatesArr.push_back(TemplateModel::initWithDictionary(entry));
    }
    return model;
}

} // namespace mirel
