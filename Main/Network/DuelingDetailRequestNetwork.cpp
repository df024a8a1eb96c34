/*
 * Fetches the pages of a discussion thread and posts likes, turning each page into floor headings
 * with a parallel list of items. The list requests come in two kinds, new_type and seek, each with
 * a first and a further page. First pages go through firstPageReply, which also builds the head
 * post, and further pages through morePageReply. Both rely on readFloors, which keeps headings and
 * items at matching indexes. The last id from one page is the cursor the caller passes for the
 * next.
 */
#include "Main/Network/DuelingDetailRequestNetwork.h"

#include "Kit/Core/JsonModel.h"
#include "Kit/Core/Text.h"
#include "Main/Network/ReplyReader.h"

namespace mirel {

namespace {

// A value that can't be turned into text, such as one for which the conversion yields nothing,
// becomes the empty string, so the model's text fields always get a value.
std::string textOf(const kit::Json& object, std::string_view key)
{
    return kit::jsonToText(kit::jsonValue(object, key)).value_or(std::string());
}

// One reply floor: its heading and its items (the text first, then each picture).
void readFloor(const kit::Json& entry, std::int64_t themeId, std::int64_t topicId, ModelList<DisCussPostTopModel>& headings,
    DuelingDetailRequestNetwork::ReplyItems& items)
{
    // The theme and topic ids come from the caller, not from the entry, so a floor carries the ids
    // of the thread it was loaded for.
    auto heading = std::make_shared<DisCussPostTopModel>();
    heading->themeId = themeId;
    heading->topicId = topicId;
    heading->commentId = kit::readInt64(entry, "id");
    const kit::Json& commenter = kit::readObject(entry, "commenter_info");
    heading->commenterRole = textOf(commenter, "role");
    heading->commenterAvatar = textOf(commenter, "avatar");
    heading->commenterName = textOf(commenter, "name");
    // The floor's author: the page compares it with the head post's author to mark the starter's floors.
    heading->managerId = kit::readInt64(commenter, "id");
    heading->postTime = kit::readInt64(entry, "publish_time");
    heading->isLike = kit::readFlag(entry, "is_like");
    heading->likeCount = kit::readInt64(entry, "like_num");
    heading->floor = kit::readInt64(entry, "floor");
    headings.push_back(heading);

    ModelList<DisCussPicCommentModel> list;
    const kit::Json& content = kit::jsonValue(entry, "content");
    // Only a non-empty string makes a text item; a missing or non-string content gives none.
    if (content.is_string() && !content.get_ref<const std::string&>().empty()) {
        auto text = std::make_shared<DisCussPicCommentModel>();
        text->commentStr = content.get<std::string>();
        list.push_back(text);
    }
    for (const std::string& picture : ReplyReader::pictures(entry)) {
        auto item = std::make_shared<DisCussPicCommentModel>();
        item->initWithEmotionsStr(picture);
        list.push_back(item);
    }
    // Pushed even when the list is empty, because items are matched to headings by index. Two
    // floors, one with a text and two pictures and one with nothing, give two headings and item
    // lists of sizes 3 and 0.
    items.push_back(std::move(list));
}

// Appends to both lists and clears neither, so callers start with empty ones.
void readFloors(const kit::Json& reply, std::int64_t themeId, std::int64_t topicId, ModelList<DisCussPostTopModel>& headings,
    DuelingDetailRequestNetwork::ReplyItems& items)
{
    // An entry that is not a dictionary is left out, so headings and items stay in step.
    for (const kit::Json& entry : kit::readList(reply, "comment_list")) {
        if (entry.is_object())
            readFloor(entry, themeId, topicId, headings, items);
    }
}

// The part of the query that the new_type requests share; newTypeParams adds the direction to it.
Params listParams(std::int64_t themeId, std::int64_t lastId)
{
    Params params{{"theme_id", themeId}};
    ReplyReader::addCursor(params, lastId);
    return params;
}

Params newTypeParams(std::int64_t themeId, std::int64_t lastId)
{
    Params params = listParams(themeId, lastId);
    // Set here for first and further pages alike, so a cursor is always continued in the direction
    // it was obtained in.
    params["backward"] = false;
    return params;
}

// Both values are sent as text, so theme 12 with order 2 gives "12" and "2". The cursor has to be
// used with the same order it came from, as a different order_by would continue another list.
Params seekParams(std::int64_t themeId, std::int64_t lastId, long serialNum)
{
    Params params{{"theme_id", std::to_string(themeId)}, {"order_by", std::to_string(serialNum)}};
    ReplyReader::addCursor(params, lastId);
    return params;
}

// The path puts the theme before the topic, the reverse of the argument order. Theme 3, topic 40,
// comment 7 and "like" give "theme/3/topic/40/comment/7/like" for a comment and
// "theme/3/topic/40/like" otherwise, where commentId is ignored.
std::string likePath(std::int64_t topicId, std::int64_t themeId, std::int64_t commentId, bool isComment, const char* action)
{
    if (isComment)
        return kit::format("theme/%lld/topic/%lld/comment/%lld/%@", themeId, topicId, commentId, std::string(action));
    return kit::format("theme/%lld/topic/%lld/%@", themeId, topicId, std::string(action));
}

} // namespace

// Serves both first-page requests. An empty block ends the handling at once, and otherwise the
// block is called exactly once before this returns.
void DuelingDetailRequestNetwork::firstPageReply(const ReplyResult& result, const FirstPageBlock& block)
{
    if (!block)
        return;
    // Fills a place in the callback's signature on both outcomes. It is a local passed by
    // reference, so a receiver that wants to keep it must copy it.
    kit::Json unused = kit::Json::array();
    if (!ReplyReader::isSuccess(result)) {
        // The head is a fresh model rather than a null pointer, so a callback may read it without
        // testing success first.
        block(false, unused, -1, result, 0, std::make_shared<DisCussPostTopModel>(), {}, {}, {});
        return;
    }
    const kit::Json& reply = ReplyReader::replyOf(result);
    const kit::Json& postInfo = kit::readObject(reply, "post_info");
    // The first page takes its ids from the reply: the theme from the top level, the topic from
    // post_info. These ids are then stamped on the head and on each floor.
    std::int64_t themeId = kit::readInt64(reply, "theme_id");
    std::int64_t topicId = kit::readInt64(postInfo, "id");

    auto head = std::make_shared<DisCussPostTopModel>();
    head->initWithDictionary(postInfo);
    // Assigned after initWithDictionary so that these ids stand, whatever the dictionary gave the
    // model.
    head->themeId = themeId;
    head->topicId = topicId;
    ModelList<DisCussPicCommentModel> headPictures;
    // The head's pictures travel in a list of their own, apart from the head model and from the
    // floors' items.
    for (const std::string& picture : ReplyReader::pictures(postInfo)) {
        auto item = std::make_shared<DisCussPicCommentModel>();
        item->initWithEmotionsStr(picture);
        headPictures.push_back(item);
    }
    ModelList<DisCussPostTopModel> headings;
    ReplyItems items;
    readFloors(reply, themeId, topicId, headings, items);
    block(true, unused, ReplyReader::lastId(reply), result, 0, head, headPictures, headings, items);
}

// A further page builds floors only, with no head post. That is why the ids come in as arguments,
// from the request, instead of being read from the reply as on the first page.
void DuelingDetailRequestNetwork::morePageReply(const ReplyResult& result, std::int64_t topicId, std::int64_t themeId,
    const MorePageBlock& block)
{
    if (!block)
        return;
    if (!ReplyReader::isSuccess(result)) {
        block(false, -1, result, {}, {});
        return;
    }
    ModelList<DisCussPostTopModel> headings;
    ReplyItems items;
    readFloors(ReplyReader::replyOf(result), themeId, topicId, headings, items);
    block(true, ReplyReader::lastId(ReplyReader::replyOf(result)), result, headings, items);
}

// Passes on success alone; the reply's content and the kind of failure don't reach the caller.
void DuelingDetailRequestNetwork::likeReply(const ReplyResult& result, const LikeBlock& block)
{
    if (block)
        block(ReplyReader::isSuccess(result));
}

// The flag is left unnamed because it has no effect; newTypeParams fixes the direction.
void DuelingDetailRequestNetwork::getDisCussDetailData(std::int64_t topicId, std::int64_t themeId, std::int64_t lastId, bool, FirstPageBlock block)
{
    ReplyReader::requestApi(kit::format("theme/topic/%lld/new_type", topicId), newTypeParams(themeId, lastId), "GET",
        [block](const ReplyResult& r) { firstPageReply(r, block); });
}

void DuelingDetailRequestNetwork::getMoreDisCussDetailData(std::int64_t topicId, std::int64_t themeId, std::int64_t lastId, bool, MorePageBlock block)
{
    // The ids are captured by value because morePageReply needs them when the reply arrives, after
    // this method has returned.
    ReplyReader::requestApi(kit::format("theme/topic/%lld/new_type", topicId), newTypeParams(themeId, lastId), "GET",
        [block, topicId, themeId](const ReplyResult& r) { morePageReply(r, topicId, themeId, block); });
}

void DuelingDetailRequestNetwork::getDuelingDetailSeekData(std::int64_t topicId, std::int64_t withThemeID, std::int64_t withLastID,
    long withSerialNum, FirstPageBlock withBlock)
{
    // Same path and parameters as the further page; only the reply handler differs, so a change to
    // one request belongs in the other too.
    ReplyReader::requestApi(kit::format("theme/topic/%lld/seek", topicId), seekParams(withThemeID, withLastID, withSerialNum), "GET",
        [withBlock](const ReplyResult& r) { firstPageReply(r, withBlock); });
}

void DuelingDetailRequestNetwork::getMoreDuelingDetailSeekData(std::int64_t topicId, std::int64_t withThemeID, std::int64_t withLastID,
    long withSerialNum, MorePageBlock withBlock)
{
    ReplyReader::requestApi(kit::format("theme/topic/%lld/seek", topicId), seekParams(withThemeID, withLastID, withSerialNum), "GET",
        [withBlock, topicId, withThemeID](const ReplyResult& r) { morePageReply(r, topicId, withThemeID, withBlock); });
}

// Differs from posUnLikeAction only in the last part of the path. commentId matters only when
// isComment is true.
void DuelingDetailRequestNetwork::posLikeAction(std::int64_t topicId, std::int64_t themeId, std::int64_t commentId, bool isComment, LikeBlock block)
{
    ReplyReader::requestApi(likePath(topicId, themeId, commentId, isComment, "like"), {}, "POST", [block](const ReplyResult& r) { likeReply(r, block); });
}

void DuelingDetailRequestNetwork::posUnLikeAction(std::int64_t topicId, std::int64_t themeId, std::int64_t commentId, bool isComment, LikeBlock block)
{
    ReplyReader::requestApi(likePath(topicId, themeId, commentId, isComment, "unlike"), {}, "POST", [block](const ReplyResult& r) { likeReply(r, block); });
}

} // namespace mirel
