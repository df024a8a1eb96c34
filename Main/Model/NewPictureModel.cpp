/*
 * Builds a picture from a dictionary by field name, then overwrites picId with the value under
 * "id".
 */
#include "Main/Model/NewPictureModel.h"

#include "Kit/Core/JsonModel.h"

namespace mirel {

std::shared_ptr<NewPictureModel> NewPictureModel::initWithDictionary(const kit::Json& dictionary)
{
    auto model = std::make_shared<NewPictureModel>();
    kit::mapJson(*model, dictionary);
    model->picId = kit::readInt64(dictionary, "id");
    return model;
}

} // namespace mirel
