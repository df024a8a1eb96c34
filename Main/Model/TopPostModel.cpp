/*
 * Builds a pinned post by field name, then overwrites its id and title from the keys "id" and
 * "ti".
 */
#include "Main/Model/TopPostModel.h"

#include "Kit/Core/JsonModel.h"

namespace mirel {

std::shared_ptr<TopPostModel> TopPostModel::initWithDictionary(const kit::Json& dictionary)
{
    auto model = std::make_shared<TopPostModel>();
    kit::mapJson(*model, dictionary);
    model->topPostModelId = kit::readInt64(dictionary, "id");
    model->title = kit::readText(dictionary, "ti");
    return model;
}

} // namespace mirel
