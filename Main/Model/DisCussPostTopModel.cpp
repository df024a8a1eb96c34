/*
 * Fills an existing heading from a post's JSON, field by field and without a field map. Each value
 * is converted first and assigned only when the conversion gives a result, so earlier values
 * survive a partial reply.
 */
#include "Main/Model/DisCussPostTopModel.h"

#include "Kit/Core/JsonModel.h"

namespace mirel {

void DisCussPostTopModel::initWithDictionary(const kit::Json& dictionary)
{
    // Anything but an object, null included, changes nothing.
    if (!dictionary.is_object())
        return;
    if (auto text = kit::jsonToText(kit::jsonValue(dictionary, "title")))
        titleStr = *text;
    if (auto text = kit::jsonToText(kit::jsonValue(dictionary, "content")))
        contentStr = *text;
    const kit::Json& commenter = kit::jsonValue(dictionary, "commenter_info");
    // The author's fields are nested one level down; without that object all four keep their
    // values.
    if (commenter.is_object()) {
        if (auto text = kit::jsonToText(kit::jsonValue(commenter, "avatar")))
            commenterAvatar = *text;
        if (auto text = kit::jsonToText(kit::jsonValue(commenter, "name")))
            commenterName = *text;
        if (auto text = kit::jsonToText(kit::jsonValue(commenter, "role")))
            commenterRole = *text;
        // The author's id lands in managerId; isManager is not touched here.
        if (auto id = kit::jsonToInt64(kit::jsonValue(commenter, "id")))
            managerId = *id;
    }
    // The head post's time is only taken as a JSON number.
    const kit::Json& time = kit::jsonValue(dictionary, "time");
    if (time.is_number()) {
        if (auto value = kit::jsonToInt64(time))
            postTime = *value;
    }
    if (auto flag = kit::jsonToFlag(kit::jsonValue(dictionary, "is_like")))
        isLike = *flag;
    if (auto count = kit::jsonToInt64(kit::jsonValue(dictionary, "like_count")))
        likeCount = *count;
}

} // namespace mirel
