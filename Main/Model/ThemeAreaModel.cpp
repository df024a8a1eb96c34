/*
 * Builds a theme by field name, then from explicit keys.
 */
#include "Main/Model/ThemeAreaModel.h"

#include "Kit/Core/JsonModel.h"

namespace mirel {

std::shared_ptr<ThemeAreaModel> ThemeAreaModel::initWithDictionary(const kit::Json& dictionary)
{
    auto model = std::make_shared<ThemeAreaModel>();
    kit::mapJson(*model, dictionary);
    model->themeId = kit::readInt64(dictionary, "id");
    // This key and the next are also mapped by name; these later reads decide the final value.
    model->type = kit::readInteger(dictionary, "type");
    model->new_emotion_num = kit::readInteger(dictionary, "new_emotion_num");
    return model;
}

} // namespace mirel
