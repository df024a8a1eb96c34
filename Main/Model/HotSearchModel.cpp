/*
 * Builds a search word from a dictionary by field name, then overwrites searchId with the value
 * under "id".
 */
#include "Main/Model/HotSearchModel.h"

#include "Kit/Core/JsonModel.h"

namespace mirel {

std::shared_ptr<HotSearchModel> HotSearchModel::initWithDictionary(const kit::Json& dictionary)
{
    auto model = std::make_shared<HotSearchModel>();
    kit::mapJson(*model, dictionary);
    model->searchId = kit::readInt64(dictionary, "id");
    return model;
}

} // namespace mirel
