#pragma once

#include "Kit/Core/Json.h"

#include <cstdint>
#include <memory>
#include <string>

namespace mirel {

// One post of a post list: the duel square, a theme's posts and its essence.
class PostListModel {
public:
    std::int64_t comment_num = 0;
    std::string content;
    long fine = 0;                  // essence mark
    std::int64_t postListModelId = 0;
    std::string owner;              // the poster's nickname
    std::string pic1;
    std::string pic2;
    std::string pic3;
    std::string pic4;
    std::int64_t pic_num = 0;
    std::int64_t time = 0;          // milliseconds since 1970
    std::string title;
    std::string themeStr;
    // No theme name came with the post at all, which a row tells from an empty one (a theme's
    // own list): the row keeps the link's room though it shows no link.
    bool themeStrAbsent = false;
    std::int64_t themeId = 0;
    long type = 0;                  // 1 picture duel, 2 request for pictures, 3 discussion
    std::int64_t actNu = 0;
    std::string actTag;
    long top = 0;                   // not 0: the cell puts a top tag before the title

    // The duel square's posts.
    static std::shared_ptr<PostListModel> initWithDictionary(const kit::Json& dictionary);
    // A theme's own page: it knows its theme, so the theme name stays empty and "td" is not read.
    static std::shared_ptr<PostListModel> initWithDictionaryForThemeVC(const kit::Json& dictionary);
    // The leader essence: neither the kind nor the activity number is read.
    static std::shared_ptr<PostListModel> initWithDictionaryForLeaderEssence(const kit::Json& dictionary);

    template<class Map>
    void mapFields(Map& map)
    {
        map("comment_num", comment_num);
        map("content", content);
        map("fine", fine);
        map("postListModelId", postListModelId);
        map("owner", owner);
        map("pic1", pic1);
        map("pic2", pic2);
        map("pic3", pic3);
        map("pic4", pic4);
        map("pic_num", pic_num);
        map("time", time);
        map("title", title);
        map("themeStr", themeStr);
        map("themeId", themeId);
        map("type", type);
        map("actNu", actNu);
        map("actTag", actTag);
        map("top", top);
    }

private:
    static std::shared_ptr<PostListModel> makeCommon(const kit::Json& dictionary);
    void readPictures(const kit::Json& dictionary);
    void readThemeName(const kit::Json& dictionary);
};

} // namespace mirel
