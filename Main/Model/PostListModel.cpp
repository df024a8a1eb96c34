/*
 * Turns one post dictionary into a PostListModel by three routes, one for each kind of list. Each
 * route starts in makeCommon, which maps by field name and then overwrites the shared fields from
 * short keys, and ends in readPictures. In between it reads just the keys its list uses.
 */
#include "Main/Model/PostListModel.h"

#include "Kit/Core/JsonModel.h"

#include <optional>

namespace mirel {

std::shared_ptr<PostListModel> PostListModel::makeCommon(const kit::Json& dictionary)
{
    auto model = std::make_shared<PostListModel>();
    kit::mapJson(*model, dictionary);
    model->postListModelId = kit::readInt64(dictionary, "id");
    model->time = kit::readInt64(dictionary, "t");
    model->pic_num = kit::readInt64(dictionary, "pc");
    model->comment_num = kit::readInt64(dictionary, "cc");
    model->title = kit::readText(dictionary, "ti");
    model->owner = kit::readText(dictionary, "o");
    model->fine = kit::readInteger(dictionary, "e");
    return model;
}

void PostListModel::readThemeName(const kit::Json& dictionary)
{
    // The optional keeps a missing name apart from an empty one: an empty text under "th" gives
    // themeStrAbsent false, no "th" gives true, and themeStr is empty in both cases.
    std::optional<std::string> name;
    if (dictionary.is_object()) {
        if (auto it = dictionary.find("th"); it != dictionary.end())
            name = kit::jsonToText(*it);
    }
    themeStrAbsent = !name;
    themeStr = name.value_or(std::string());
}

void PostListModel::readPictures(const kit::Json& dictionary)
{
    std::string* slots[] = { &pic1, &pic2, &pic3, &pic4 };
    size_t index = 0;
    for (const kit::Json& entry : kit::readList(dictionary, "es")) {
        // Stops before slots is overrun: with five entries in "es", the fifth is ignored. With
        // fewer than four, the remaining slots keep their earlier value.
        if (index == 4)
            break;
        // A slot keeps its order even when an entry is not a text, so pic2 stays the second picture.
        *slots[index++] = kit::jsonToText(entry).value_or(std::string());
    }
}

std::shared_ptr<PostListModel> PostListModel::initWithDictionary(const kit::Json& dictionary)
{
    auto model = makeCommon(dictionary);
    model->readThemeName(dictionary);
    model->themeId = kit::readInt64(dictionary, "td");
    model->content = kit::readText(dictionary, "c");
    model->type = kit::readInteger(dictionary, "tp");
    // Without "act_nu" the tag is not read either, so both keep what mapJson left.
    if (kit::jsonHasKey(dictionary, "act_nu")) {
        model->actNu = kit::readInt64(dictionary, "act_nu");
        model->actTag = kit::readText(dictionary, "act_tag");
    }
    model->readPictures(dictionary);
    return model;
}

std::shared_ptr<PostListModel> PostListModel::initWithDictionaryForThemeVC(const kit::Json& dictionary)
{
    auto model = makeCommon(dictionary);
    // Clears a name mapJson may have mapped; false marks it as empty, not missing.
    model->themeStr.clear();
    model->themeStrAbsent = false;
    model->content = kit::readText(dictionary, "c");
    model->type = kit::readInteger(dictionary, "tp");
    if (kit::jsonHasKey(dictionary, "top"))
        model->top = kit::readInteger(dictionary, "top");
    model->readPictures(dictionary);
    return model;
}

std::shared_ptr<PostListModel> PostListModel::initWithDictionaryForLeaderEssence(const kit::Json& dictionary)
{
    auto model = makeCommon(dictionary);
    model->readThemeName(dictionary);
    model->content = kit::readText(dictionary, "c");
    model->themeId = kit::readInt64(dictionary, "td");
    model->readPictures(dictionary);
    return model;
}

} // namespace mirel
