/*
 * Builds one member group from the count under "c" and the list under "l".
 */
#include "Main/Model/MemberListModel.h"

#include "Kit/Core/JsonModel.h"
#include "Main/Model/ModelList.h"

namespace mirel {

std::shared_ptr<MemberListModel> MemberListModel::initWithDictionary(const kit::Json& dictionary, long withMemberLever)
{
    auto model = std::make_shared<MemberListModel>();
    kit::mapJson(*model, dictionary);
    model->memberCount = kit::readInteger(dictionary, "c");
    model->memberArr = readModels<MemberModel>(dictionary, "l");
    // The level comes from the caller and replaces any level mapped from a member's own
    // dictionary.
    for (const auto& member : model->memberArr)
        member->memberLevel = withMemberLever;
    return model;
}

} // namespace mirel
