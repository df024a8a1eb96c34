/*
 * Holds one template's data and lists, in mapFields, the JSON key for each member;
 * initWithDictionary runs that map and then sets the id and three flags itself.
 */
#pragma once

#include "Kit/Core/Json.h"

#include <cstdint>
#include <memory>
#include <string>

namespace mirel {

// A template of the hot lists and of the animated lists.
class CategoryHotModel {
public:
    std::int64_t templateId = 0;
    bool is_hot = false;
    bool is_gif = false;
    // Not among the flags initWithDictionary reads itself, so it stays false unless the map finds
    // an "isPlay" key.
    bool isPlay = false;
    long num = 0;
    std::string pic;
    // Kept as raw JSON, like with_text, so its shape is left for the reader to check.
    kit::Json position;
    long style = 0;
    std::string text;
    std::string thumb;
    std::int64_t time = 0;
    std::string title;
    kit::Json with_text;
    std::string gif_thumb;
    bool playTag = false;

    static std::shared_ptr<CategoryHotModel> initWithDictionary(const kit::Json& dictionary);

    // Keys must match the member names here; "id" and "play_tag" differ and are read in
    // initWithDictionary.
    template<class Map>
    void mapFields(Map& map)
    {
        map("templateId", templateId);
        map("is_hot", is_hot);
        map("is_gif", is_gif);
        map("isPlay", isPlay);
        map("num", num);
        map("pic", pic);
        map("position", position);
        map("style", style);
        map("text", text);
        map("thumb", thumb);
        map("time", time);
        map("title", title);
        map("with_text", with_text);
        map("gif_thumb", gif_thumb);
        map("playTag", playTag);
    }
};

} // namespace mirel
