/*
 * Builds a category record from JSON through the field map, then takes clasInfoModelId from "id",
 * which the map doesn't list.
 */
#include "Main/Model/ClasInfoModel.h"

#include "Kit/Core/JsonModel.h"

namespace mirel {

std::shared_ptr<ClasInfoModel> ClasInfoModel::initWithDictionary(const kit::Json& dictionary)
{
    auto model = std::make_shared<ClasInfoModel>();
    kit::mapJson(*model, dictionary);
    model->clasInfoModelId = kit::readInteger(dictionary, "id");
    return model;
}

} // namespace mirel
