#pragma once

#include "Kit/Core/Json.h"
#include "Main/Model/DuelDetailComListModel.h"
#include "Main/Model/ModelList.h"
#include "Main/Model/TopPostDetailCommentModel.h"
#include "Main/Network/ServerReply.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace mirel {

// Requests of a picture duel's pages: each reply of the thread becomes display rows, one for
// its text and one for each of its pictures; and the pinned announcement as rows. A failure
// without a reply arrives as {"message": "错误：<description>", "rt": 0}. Every request ends in
// exactly one callback, on the main thread.
class DuelingDetailModel {
public:
    // (success, rows, next cursor, reply, the thread starter's id where the request reads it, else 0)
    using ThreadPageBlock = std::function<void(bool success, const std::optional<ModelList<DuelDetailComListModel>>& rows,
        std::int64_t lastId, const kit::Json& reply, std::int64_t ownerId)>;
    // The same with the result itself, so a caller can tell a transport failure (an error) from
    // a refusal (a reply with "rt" 0).
    using ThreadPageResultBlock = std::function<void(bool success, const std::optional<ModelList<DuelDetailComListModel>>& rows,
        std::int64_t lastId, const ReplyResult& result, std::int64_t ownerId)>;
    using AnnounceBlock = std::function<void(bool success, const std::optional<ModelList<TopPostDetailCommentModel>>& rows,
        const kit::Json& reply)>;

    // GET "theme/topic/<id>" with "backward" (the turn flag), "last_id" (only above 0) and "theme_id".
    // With the turn flag set the page comes newest first and is reversed.
    static void newApiGetDuelingDetailWithPostListId(std::int64_t postListId, std::int64_t withLastId, std::int64_t withThemeId,
        bool withTurn, ThreadPageBlock withBlock);
    static void newApiGetDuelingDetailResultWithPostListId(std::int64_t postListId, std::int64_t withLastId, std::int64_t withThemeId,
        bool withTurn, ThreadPageResultBlock withBlock);
    // The older form: GET "bbs/jpost/<id>" with "turn".
    static void getDuelingDetailWithPostListId(std::int64_t postListId, bool withTurn, ThreadPageBlock withBlock);
    // The older further page: GET "bbs/jpost/<id>/comment" with "turn" and "last_id".
    static void getDuelingDetailWithPostListId(std::int64_t postListId, bool withTurn, std::int64_t withLastId, ThreadPageBlock withBlock);
    // GET "bbs/announce" with "aid".
    static void getDuelingDetailWithAid(std::int64_t aid, AnnounceBlock withBlock);

    // How the rows of a page are built.
    enum class PageForm {
        Current,      // theme/topic: reversed when turned, cursor from the reply
        Older,        // bbs/jpost: reversed when not turned, computed cursor, starter's id handed back
        OlderFurther, // bbs/jpost/.../comment: as Older, rows without owner, every picture row timed
    };
    // The reply handling, callable without the network (tests, the reply fuzzer).
    static void threadPageReply(const ReplyResult& result, PageForm form, bool turn, const ThreadPageBlock& block);
    static void announceReply(const ReplyResult& result, const AnnounceBlock& block);
};

} // namespace mirel
