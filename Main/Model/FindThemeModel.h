#pragma once

#include "Kit/Core/Json.h"

#include <cstdint>
#include <memory>
#include <string>

namespace mirel {

// One theme of the theme lists (found, followed and not yet followed themes).
class FindThemeModel {
public:
    std::string cover;
    std::int64_t themeid = 0;
    std::string info;
    std::string title;
    bool idFollowed = false;     // flipped by the theme cell when the user follows or unfollows
    std::int64_t new_emotion_num = 0;
    std::string role;            // the user's role in the theme

    static std::shared_ptr<FindThemeModel> initWithDictionary(const kit::Json& dictionary);

    template<class Map>
    void mapFields(Map& map)
    {
        map("cover", cover);
        map("themeid", themeid);
        map("info", info);
        map("title", title);
        map("idFollowed", idFollowed);
        map("new_emotion_num", new_emotion_num);
        map("role", role);
    }
};

} // namespace mirel
