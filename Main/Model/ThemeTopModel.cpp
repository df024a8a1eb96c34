/*
 * Builds the head of a theme's page in two passes: by field name, then from short keys that
 * overwrite everything except the two unfolded marks.
 */
#include "Main/Model/ThemeTopModel.h"

#include "Kit/Core/JsonModel.h"

namespace mirel {

std::shared_ptr<ThemeTopModel> ThemeTopModel::initWithDictionary(const kit::Json& dictionary)
{
    auto model = std::make_shared<ThemeTopModel>();
    kit::mapJson(*model, dictionary);
    model->themeId = kit::readInt64(dictionary, "id");
    model->title = kit::readText(dictionary, "t");
    // "nc" fills the picture count and "fc" the head count; both are 64-bit, so a swap would still
    // compile.
    model->picNum = kit::readInt64(dictionary, "nc");
    model->themeDescStr = kit::readText(dictionary, "d");
    model->themeRuleStr = kit::readText(dictionary, "r");
    model->isFollow = kit::readFlag(dictionary, "if");
    model->headCount = kit::readInt64(dictionary, "fc");
    model->picUrl = kit::readText(dictionary, "c");
    return model;
}

} // namespace mirel
