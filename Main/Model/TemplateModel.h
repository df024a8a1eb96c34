#pragma once

#include "Kit/Core/Json.h"

#include <cstdint>
#include <memory>
#include <string>

namespace mirel {

// One picture template of the catalogue, handed to the caption maker when chosen.
class TemplateModel {
public:
    std::int64_t templateId = 0;
    bool is_hot = false;
    bool is_gif = false;
    std::int64_t num = 0;       // use count shown on the cell
    std::string pic;            // template picture's path on the picture host
    kit::Json position;         // caption rectangle [x1, y1, x2, y2] in picture pixels, as decoded
    std::string text;           // default caption
    std::string thumb;
    std::int64_t time = 0;
    std::string title;
    kit::Json with_text;        // suggested captions, as decoded
    long style = 0;             // caption style
    std::string gif_thumb;
    bool isPlay = false;        // set by the template cell while it plays
    bool playTag = false;

    static std::shared_ptr<TemplateModel> initWithDictionary(const kit::Json& dictionary);

    template<class Map>
    void mapFields(Map& map)
    {
        map("templateId", templateId);
        map("is_hot", is_hot);
        map("is_gif", is_gif);
        map("num", num);
        map("pic", pic);
        map("position", position);
        map("text", text);
        map("thumb", thumb);
        map("time", time);
        map("title", title);
        map("with_text", with_text);
        map("style", style);
        map("gif_thumb", gif_thumb);
        map("isPlay", isPlay);
        map("playTag", playTag);
    }
};

} // namespace mirel
