/*
 * Builds a member by field name, then replaces id, name, avatar and silence from short keys;
 * memberLevel is left for MemberListModel to set.
 */
#include "Main/Model/MemberModel.h"

#include "Kit/Core/JsonModel.h"

namespace mirel {

std::shared_ptr<MemberModel> MemberModel::initWithDictionary(const kit::Json& dictionary)
{
    auto model = std::make_shared<MemberModel>();
    kit::mapJson(*model, dictionary);
    model->userId = kit::readInt64(dictionary, "id");
    model->name = kit::readText(dictionary, "n");
    model->avatar = kit::readText(dictionary, "c");
    model->silentTime = kit::readInt64(dictionary, "f");
    return model;
}

} // namespace mirel
