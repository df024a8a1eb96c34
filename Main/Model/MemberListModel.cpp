#include "Main/Model/MemberListModel.h"

#include "Kit/Core/JsonModel.h"

namespace mirel {

std::shared_ptr<MemberListModel> MemberListModel::initWithDictionary(const kit::Json& dictionary, long withMemberLever)
{
    auto model = std::make_shared<MemberListModel>();
    kit::mapJson(*model, dictionary);
    model->memberCount = kit::readInteger(dictionary, "c");
    for (const kit::Json& entry : kit::readList(dictionary, "l")) {
        if (!entry.is_object())
            continue;
        auto member = MemberModel::initWithDictionary(entry);
        member->memberLevel = withMemberLever;
        model->memberArr.push_back(std::move(member));
    }
    return model;
}

} // namespace mirel
