/*
 * Builds a filter from JSON through the field map, then takes filterId from "id", a key the map
 * doesn't list.
 */
#include "Main/Model/CategoryTopModel.h"

#include "Kit/Core/JsonModel.h"

namespace mirel {

std::shared_ptr<CategoryTopModel> CategoryTopModel::initWithDictionary(const kit::Json& dictionary)
{
    auto model = std::make_shared<CategoryTopModel>();
    kit::mapJson(*model, dictionary);
    model->filterId = kit::readInt64(dictionary, "id");
    return model;
}

} // namespace mirel
