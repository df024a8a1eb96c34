#include "Main/Model/MemberThemeModel.h"

#include "Kit/Core/JsonModel.h"

namespace mirel {

std::shared_ptr<MemberThemeModel> MemberThemeModel::initWithDictionary(const kit::Json& dictionary)
{
    auto model = std::make_shared<MemberThemeModel>();
    kit::mapJson(*model, dictionary);
    model->memberCount = kit::readInteger(dictionary, "c");
    for (const kit::Json& entry : kit::readList(dictionary, "l")) {
        if (entry.is_object())
            model->memberArr.push_back(MemberInfoModel::initWithDictionary(entry));
    }
    return model;
}

} // namespace mirel
