/*
 * Holds what the head of a theme's page shows, together with the fold state of its two texts.
 */
#pragma once

#include "Kit/Core/Json.h"

#include <cstdint>
#include <memory>
#include <string>

namespace mirel {

// The head of a theme's page.
class ThemeTopModel {
public:
    std::string title;
    std::string picUrl;          // cover picture
    std::int64_t headCount = 0;  // members
    std::int64_t picNum = 0;     // pictures
    bool isFollow = false;
    std::string themeDescStr;
    std::string themeRuleStr;
    // Neither fold mark has a short key, so both start folded unless the dictionary carries their
    // full names.
    bool isShowIntroduce = false; // description unfolded
    bool isShowRule = false;      // rules unfolded
    std::int64_t themeId = 0;

    static std::shared_ptr<ThemeTopModel> initWithDictionary(const kit::Json& dictionary);

    // initWithDictionary replaces eight of these ten values afterwards, so a long name takes
    // lasting effect just for the fold marks.
    template<class Map>
    void mapFields(Map& map)
    {
        map("title", title);
        map("picUrl", picUrl);
        map("headCount", headCount);
        map("picNum", picNum);
        map("isFollow", isFollow);
        map("themeDescStr", themeDescStr);
        map("themeRuleStr", themeRuleStr);
        map("isShowIntroduce", isShowIntroduce);
        map("isShowRule", isShowRule);
        map("themeId", themeId);
    }
};

} // namespace mirel
