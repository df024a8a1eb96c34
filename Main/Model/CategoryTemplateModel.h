#pragma once

#include "Kit/Core/Json.h"
#include "Main/Model/TemplateModel.h"

#include <memory>
#include <string>
#include <vector>

namespace mirel {

// One update of the newest templates: the templates it added.
class CategoryTemplateModel {
public:
    std::vector<std::shared_ptr<TemplateModel>> templatesArr;
    long update_num = 0;
    std::string update_time;   // the update's date, shown as sent

    static std::shared_ptr<CategoryTemplateModel> initWithDictionary(const kit::Json& dictionary);

    template<class Map>
    void mapFields(Map& map)
    {
        map("update_num", update_num);
        map("update_time", update_time);
    }
};

} // namespace mirel
