/*
 * Carries one theme's id, texts, cover and numbers as plain fields for initWithDictionary to fill.
 */
#pragma once

#include "Kit/Core/Json.h"

#include <cstdint>
#include <memory>
#include <string>

namespace mirel {

// One theme of the official theme area.
class ThemeAreaModel {
public:
    std::int64_t themeId = 0;
    std::string info;
    std::string title;
    std::string cover;
    long type = 0;
    long new_emotion_num = 0;

    static std::shared_ptr<ThemeAreaModel> initWithDictionary(const kit::Json& dictionary);

    // info, title and cover are filled through this list alone, so dropping one here leaves it
    // empty; initWithDictionary reads the others again.
    template<class Map>
    void mapFields(Map& map)
    {
        map("themeId", themeId);
        map("info", info);
        map("title", title);
        map("cover", cover);
        map("type", type);
        map("new_emotion_num", new_emotion_num);
    }
};

} // namespace mirel
