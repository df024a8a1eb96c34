/*
 * Builds a member from a dictionary by field name first, then overwrites all three fields from the
 * short keys "id", "n" and "c".
 */
#include "Main/Model/MemberInfoModel.h"

#include "Kit/Core/JsonModel.h"

namespace mirel {

std::shared_ptr<MemberInfoModel> MemberInfoModel::initWithDictionary(const kit::Json& dictionary)
{
    auto model = std::make_shared<MemberInfoModel>();
    kit::mapJson(*model, dictionary);
    model->userId = kit::readInt64(dictionary, "id");
    model->name = kit::readText(dictionary, "n");
    model->avatar = kit::readText(dictionary, "c");
    return model;
}

} // namespace mirel
