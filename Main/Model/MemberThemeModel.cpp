/*
 * Builds a summary group with its count from "c" and its members from "l"; no short key is read
 * for memberLevel.
 */
#include "Main/Model/MemberThemeModel.h"

#include "Kit/Core/JsonModel.h"
#include "Main/Model/ModelList.h"

namespace mirel {

std::shared_ptr<MemberThemeModel> MemberThemeModel::initWithDictionary(const kit::Json& dictionary)
{
    auto model = std::make_shared<MemberThemeModel>();
    kit::mapJson(*model, dictionary);
    model->memberCount = kit::readInteger(dictionary, "c");
    model->memberArr = readModels<MemberInfoModel>(dictionary, "l");
    return model;
}

} // namespace mirel
