/*
 * Builds a category from JSON: the map fills the name, "id" goes to categoryId, and the nested
 * "tag_list" becomes a list of label models.
 */
#include "Main/Model/CategoryPageModel.h"

#include "Kit/Core/JsonModel.h"
#include "Main/Model/ModelList.h"

namespace mirel {

std::shared_ptr<CategoryPageModel> CategoryPageModel::initWithDictionary(const kit::Json& dictionary)
{
    auto model = std::make_shared<CategoryPageModel>();
    kit::mapJson(*model, dictionary);
    model->categoryId = kit::readInteger(dictionary, "id");
    model->tagListArr = readModels<CategoryCoverModel>(dictionary, "tag_list");
    return model;
}

} // namespace mirel
