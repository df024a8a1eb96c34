#pragma once

#include "Kit/Core/Json.h"
#include "Main/Model/CategoryCoverModel.h"

#include <memory>
#include <string>
#include <vector>

namespace mirel {

// One category of the categories screen with its labels.
class CategoryPageModel {
public:
    long categoryId = 0;
    std::string name;
    std::vector<std::shared_ptr<CategoryCoverModel>> tagListArr;

    static std::shared_ptr<CategoryPageModel> initWithDictionary(const kit::Json& dictionary);

    template<class Map>
    void mapFields(Map& map)
    {
        map("categoryId", categoryId);
        map("name", name);
    }
};

} // namespace mirel
