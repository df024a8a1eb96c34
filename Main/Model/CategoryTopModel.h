#pragma once

#include "Kit/Core/Json.h"

#include <cstdint>
#include <memory>
#include <string>

namespace mirel {

// One filter of a label's page (the strip above its template grid).
class CategoryTopModel {
public:
    std::int64_t filterId = 0;
    bool isSelected = false;   // the selected filter of the strip
    std::string name;

    static std::shared_ptr<CategoryTopModel> initWithDictionary(const kit::Json& dictionary);

    template<class Map>
    void mapFields(Map& map)
    {
        map("filterId", filterId);
        map("isSelected", isSelected);
        map("name", name);
    }
};

} // namespace mirel
