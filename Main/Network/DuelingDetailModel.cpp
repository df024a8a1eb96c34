/*
 * Turns the replies of thread and announcement requests into display rows and hands them to the
 * caller's callback. The requests differ in path, parameters and PageForm, and their replies go to
 * threadPageReply or announceReply. threadPageReply puts the replies in display order, lets
 * appendRows add the rows of each and settles the cursor for the next page. Nothing is kept
 * between calls, so the caller holds the cursor and passes it back for a further page.
 */
#include "Main/Network/DuelingDetailModel.h"

#include "Kit/Core/JsonModel.h"
#include "Kit/Core/Text.h"
#include "Main/Network/ReplyReader.h"

#include <algorithm>

namespace mirel {

namespace {

// The rows of one reply, appended in place so the rows of a reply stay together. Returns
// whether the reply yielded any.
bool appendRows(const kit::Json& entry, DuelingDetailModel::PageForm form, ModelList<DuelDetailComListModel>& rows)
{
    const kit::Json& content = kit::jsonValue(entry, "content");
    // Only a content that is exactly the empty text counts as no text; a reply without the key has text.
    bool emptyText = content.is_string() && content.get_ref<const std::string&>().empty();
    auto pics = ReplyReader::pictures(entry);
    // Nothing to show: the false return also keeps threadPageReply from taking its cursor from
    // this reply.
    if (emptyText && pics.empty())
        return false;

    const kit::Json& commenter = kit::readObject(entry, "commenter_info");
    // This model is the text row and also the template that each picture row is copied from, so
    // fields set here reach all rows of the reply.
    auto text = std::make_shared<DuelDetailComListModel>();
    text->avatar = kit::readText(commenter, "avatar");
    text->name = kit::readText(commenter, "name");
    // Rows of the further page keep the model's own default owner id, so code that compares owners
    // can't rely on it there.
    if (form != DuelingDetailModel::PageForm::OlderFurther)
        text->ownerId = kit::readInt64(commenter, "id");
    text->content = kit::readText(entry, "content");
    text->publishTime = kit::readInt64(entry, "publish_time");
    text->duelDetailComListId = kit::readInt64(entry, "id");

    // A reply with pictures and an empty content gets no text row; its picture rows then stand
    // alone.
    if (pics.empty() || !emptyText)
        rows.push_back(text);
    for (std::size_t i = 0; i < pics.size(); ++i) {
        // A fresh copy for each picture, since rows hold shared pointers and changing the template
        // would change the text row already in the list. The copy carries the text in content as
        // well.
        auto row = std::make_shared<DuelDetailComListModel>(*text);
        row->emotionString = pics[i];
        // Pictures after the first lose their time, whether or not a text row came before. A text
        // with two pictures gives three rows: text with time, first picture with time, second with
        // kNoTime.
        if (i > 0 && form != DuelingDetailModel::PageForm::OlderFurther)
            row->publishTime = DuelDetailComListModel::kNoTime;
        rows.push_back(row);
    }
    return true;
}

} // namespace

// Calls the block at most once, before returning, and not at all when it is empty. On success the
// rows are set but may be an empty list; on failure they are nullopt.
void DuelingDetailModel::threadPageReply(const ReplyResult& result, PageForm form, bool turn, const ThreadPageBlock& block)
{
    if (!block)
        return;
    if (!ReplyReader::isSuccess(result)) {
        block(false, std::nullopt, 0, ReplyReader::dictionaryOf(result), 0);
        return;
    }
    const kit::Json& reply = ReplyReader::replyOf(result);
    // These pointers lead into the reply held by result, so they must not outlive this call.
    // Sorting pointers also leaves the reply itself in server order for the callback.
    std::vector<const kit::Json*> replies;
    for (const kit::Json& entry : kit::readList(reply, "comment_list")) {
        if (entry.is_object())
            replies.push_back(&entry);
    }
    // The turn flag works in opposite ways: the current form reverses a turned page, the older
    // forms reverse an unturned one.
    bool reversed = form == PageForm::Current ? turn : !turn;
    if (reversed)
        std::reverse(replies.begin(), replies.end());

    ModelList<DuelDetailComListModel> rows;
    std::int64_t cursor = 0;
    // Cursor example: server ids 9, 8, 7 reversed become 7, 8, 9, and the cursor is 7. Unreversed,
    // with 7 yielding no rows, it is 8. If no reply yields rows it stays 0.
    for (const kit::Json* entry : replies) {
        if (!appendRows(*entry, form, rows))
            continue;
        // The older pages compute their cursor: the last reply that yielded rows in server order,
        // or the server's last reply when the list was reversed.
        cursor = kit::readInt64(reversed ? *replies.front() : *entry, "id");
    }
    // The current form ignores the cursor computed above and hands back 0 as the owner id.
    if (form == PageForm::Current) {
        block(true, rows, ReplyReader::lastId(reply), reply, 0);
        return;
    }
    block(true, rows, cursor, reply, kit::readInt64(kit::readObject(reply, "owner_info"), "id"));
}

void DuelingDetailModel::announceReply(const ReplyResult& result, const AnnounceBlock& block)
{
    if (ReplyReader::reportedFailure(result, block, std::nullopt))
        return;
    const kit::Json& reply = ReplyReader::replyOf(result);
    const kit::Json& info = kit::readObject(reply, "announce_info");
    const kit::Json& owner = kit::readObject(reply, "owner_info");
    ModelList<TopPostDetailCommentModel> rows;
    // Builds one row from two objects: the time comes from announce_info, the avatar and name from
    // owner_info.
    auto row = [&](std::string content, std::string picture) {
        auto model = std::make_shared<TopPostDetailCommentModel>();
        model->publishTime = kit::readInt64(info, "publish_time");
        model->avatar = kit::readText(owner, "avatar");
        model->name = kit::readText(owner, "name");
        model->content = std::move(content);
        model->emotionString = std::move(picture);
        rows.push_back(model);
    };
    const kit::Json& content = kit::jsonValue(info, "content");
    // Only an exactly empty string drops the text row; a missing or non-string content still makes
    // one.
    if (!(content.is_string() && content.get_ref<const std::string&>().empty()))
        row(kit::readText(info, "content"), "");
    // Unlike the thread's picture rows, these carry no text, and each keeps the publish time.
    for (const std::string& picture : ReplyReader::pictures(info))
        row("", picture);
    block(true, rows, reply);
}

void DuelingDetailModel::newApiGetDuelingDetailWithPostListId(std::int64_t postListId, std::int64_t withLastId, std::int64_t withThemeId,
    bool withTurn, ThreadPageBlock withBlock)
{
    // Wraps the result form and reduces the result to its dictionary. The wrapper is never an
    // empty function, so the caller's block has to be tested inside it.
    newApiGetDuelingDetailResultWithPostListId(postListId, withLastId, withThemeId, withTurn,
        [withBlock](bool success, const std::optional<ModelList<DuelDetailComListModel>>& rows, std::int64_t lastId, const ReplyResult& result,
            std::int64_t ownerId) {
            if (withBlock)
                withBlock(success, rows, lastId, ReplyReader::dictionaryOf(result), ownerId);
        });
}

void DuelingDetailModel::newApiGetDuelingDetailResultWithPostListId(std::int64_t postListId, std::int64_t withLastId,
    std::int64_t withThemeId, bool withTurn, ThreadPageResultBlock withBlock)
{
    Params params{{"backward", std::int64_t{withTurn ? 1 : 0}}, {"theme_id", withThemeId}};
    // A cursor of 0 or below means the first page and is left out of the request.
    if (withLastId > 0)
        params["last_id"] = withLastId;
    ReplyReader::requestApi(kit::format("theme/topic/%lld", postListId), params, "GET", [withTurn, withBlock](const ReplyResult& r) {
        // Tested here because the lambda passed below is never empty, so threadPageReply's own
        // test can't catch an empty withBlock, and calling one throws.
        if (!withBlock)
            return;
        // Capturing r and withBlock by reference works only because threadPageReply calls its
        // block before it returns and doesn't store it.
        threadPageReply(r, PageForm::Current, withTurn,
            [&r, &withBlock](bool success, const std::optional<ModelList<DuelDetailComListModel>>& rows, std::int64_t lastId, const kit::Json&,
                std::int64_t ownerId) { withBlock(success, rows, lastId, r, ownerId); });
    });
}

void DuelingDetailModel::getDuelingDetailWithPostListId(std::int64_t postListId, bool withTurn, ThreadPageBlock withBlock)
{
    ReplyReader::requestApi(kit::format("bbs/jpost/%lld", postListId), {{"turn", std::int64_t{withTurn ? 1 : 0}}}, "GET",
        [withTurn, withBlock](const ReplyResult& r) { threadPageReply(r, PageForm::Older, withTurn, withBlock); });
}

void DuelingDetailModel::getDuelingDetailWithPostListId(std::int64_t postListId, bool withTurn, std::int64_t withLastId, ThreadPageBlock withBlock)
{
    // Here last_id is sent as given, even when it is 0, unlike in the newer request.
    ReplyReader::requestApi(kit::format("bbs/jpost/%lld/comment", postListId), {{"turn", std::int64_t{withTurn ? 1 : 0}}, {"last_id", withLastId}}, "GET",
        [withTurn, withBlock](const ReplyResult& r) { threadPageReply(r, PageForm::OlderFurther, withTurn, withBlock); });
}

void DuelingDetailModel::getDuelingDetailWithAid(std::int64_t aid, AnnounceBlock withBlock)
{
    ReplyReader::requestApi("bbs/announce", {{"aid", aid}}, "GET", [withBlock](const ReplyResult& r) { announceReply(r, withBlock); });
}

} // namespace mirel
