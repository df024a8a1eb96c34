#pragma once

#include "Kit/Core/Json.h"

#include <cstdint>
#include <memory>
#include <string>

namespace mirel {

// One label of a category: a tile with a cover picture that opens the label's templates.
class CategoryCoverModel {
public:
    std::string cover;
    std::int64_t templateId = 0;   // the label's id
    std::string name;
    long num = 0;

    static std::shared_ptr<CategoryCoverModel> initWithDictionary(const kit::Json& dictionary);

    template<class Map>
    void mapFields(Map& map)
    {
        map("cover", cover);
        map("templateId", templateId);
        map("name", name);
        map("num", num);
    }
};

} // namespace mirel
