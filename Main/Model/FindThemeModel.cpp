/*
 * Builds a theme from a dictionary by field name, then overwrites themeid with the value under
 * "id".
 */
#include "Main/Model/FindThemeModel.h"

#include "Kit/Core/JsonModel.h"

namespace mirel {

std::shared_ptr<FindThemeModel> FindThemeModel::initWithDictionary(const kit::Json& dictionary)
{
    auto model = std::make_shared<FindThemeModel>();
    kit::mapJson(*model, dictionary);
    model->themeid = kit::readInt64(dictionary, "id");
    return model;
}

} // namespace mirel
