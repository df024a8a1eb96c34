#include "Main/Model/CategoryPageModel.h"

#include "Kit/Core/JsonModel.h"

namespace mirel {

std::shared_ptr<CategoryPageModel> CategoryPageModel::initWithDictionary(const kit::Json& dictionary)
{
    auto model = std::make_shared<CategoryPageModel>();
    kit::mapJson(*model, dictionary);
    model->categoryId = kit::readInteger(dictionary, "id");
    for (const kit::Json& entry : kit::readList(dictionary, "tag_list")) {
        if (entry.is_object())
            model->tagListArr.push_back(CategoryCoverModel::initWithDictionary(entry));
    }
    return model;
}

} // namespace mirel
