/*
 * Builds a category label from JSON: the field map fills the same-named keys, then "id" is read
 * separately into templateId.
 */
#include "Main/Model/CategoryCoverModel.h"

#include "Kit/Core/JsonModel.h"

namespace mirel {

std::shared_ptr<CategoryCoverModel> CategoryCoverModel::initWithDictionary(const kit::Json& dictionary)
{
    auto model = std::make_shared<CategoryCoverModel>();
    kit::mapJson(*model, dictionary);
    model->templateId = kit::readInt64(dictionary, "id");
    return model;
}

} // namespace mirel
