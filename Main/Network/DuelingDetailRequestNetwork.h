#pragma once

#include "Kit/Core/Json.h"
#include "Main/Model/DisCussPicCommentModel.h"
#include "Main/Model/DisCussPostTopModel.h"
#include "Main/Model/ModelList.h"
#include "Main/Network/ServerReply.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace mirel {

// Requests of the discussion page: a discussion or picture-request thread with its head post
// and its reply floors, in posting order ("new_type") or by heat or time ("seek"), and likes.
// A reply whose "rt" is not the number 1, an unreadable reply and a transport failure all
// report failure with last id -1. Every request ends in exactly one callback, on the main thread.
class DuelingDetailRequestNetwork {
public:
    using ReplyItems = std::vector<ModelList<DisCussPicCommentModel>>;
    // (success, a list that stays empty, last id, reply or error, always 0, head post, head
    // pictures, reply headings, each reply's items at the same index as its heading)
    using FirstPageBlock = std::function<void(bool success, const kit::Json& unused, std::int64_t lastId, const ReplyResult& result,
        std::int64_t zero, const std::shared_ptr<DisCussPostTopModel>& head, const ModelList<DisCussPicCommentModel>& headPictures,
        const ModelList<DisCussPostTopModel>& headings, const ReplyItems& items)>;
    using MorePageBlock = std::function<void(bool success, std::int64_t lastId, const ReplyResult& result,
        const ModelList<DisCussPostTopModel>& headings, const ReplyItems& items)>;
    using LikeBlock = std::function<void(bool success)>;

    // GET "theme/topic/<id>/new_type" with "backward" 0 (whatever the flag says: the server's
    // posting order is the one the page shows), "last_id" when not 0 and "theme_id".
    static void getDisCussDetailData(std::int64_t topicId, std::int64_t themeId, std::int64_t lastId, bool backward, FirstPageBlock block);
    static void getMoreDisCussDetailData(std::int64_t topicId, std::int64_t themeId, std::int64_t lastId, bool backward, MorePageBlock block);
    // GET "theme/topic/<id>/seek" with "theme_id" and "order_by" as texts (1 heat, 2 time), "last_id" when not 0.
    static void getDuelingDetailSeekData(std::int64_t topicId, std::int64_t withThemeID, std::int64_t withLastID, long withSerialNum,
        FirstPageBlock withBlock);
    static void getMoreDuelingDetailSeekData(std::int64_t topicId, std::int64_t withThemeID, std::int64_t withLastID, long withSerialNum,
        MorePageBlock withBlock);
    // POST "theme/<theme>/topic/<topic>/like" for the head post, or
    // ".../comment/<comment>/like" for a reply; no form.
    static void posLikeAction(std::int64_t topicId, std::int64_t themeId, std::int64_t commentId, bool isComment, LikeBlock block);
    static void posUnLikeAction(std::int64_t topicId, std::int64_t themeId, std::int64_t commentId, bool isComment, LikeBlock block);

    // The reply handling, callable without the network (tests, the reply fuzzer).
    static void firstPageReply(const ReplyResult& result, const FirstPageBlock& block);
    static void morePageReply(const ReplyResult& result, std::int64_t topicId, std::int64_t themeId, const MorePageBlock& block);
    static void likeReply(const ReplyResult& result, const LikeBlock& block);
};

} // namespace mirel
