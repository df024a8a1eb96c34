#pragma once

#include "Kit/Core/Json.h"
#include "Main/Model/ModelList.h"
#include "Main/Model/PostListModel.h"
#include "Main/Model/TopPostModel.h"
#include "Main/Model/UserInfoModel.h"
#include "Main/Network/ServerReply.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace mirel {

// Requests of the duel square's feeds (all posts, recommended, essence, each with its pinned
// posts) and of the new-message markers. Post items are the reply's "list" as it came
// (dictionaries), with the activity entries inserted into it; the reply handed back shows the
// same list. After a failure the lists and the user record are absent and the cursor is -1.
// Every request ends in exactly one callback, on the main thread.
//
// The square asks for its three feeds with getSquarePage and gets the page read once, its posts
// made; the positional forms below hand the same page out argument by argument.
class DuelIngModel {
public:
    struct FeedPage;
    using PageBlock = std::function<void(const FeedPage& page)>;
    // (success, post items, pinned posts, user record, next cursor, reply or error)
    using FeedUserBlock = std::function<void(bool success, const kit::Json& list, const std::optional<ModelList<TopPostModel>>& topPosts,
        const std::shared_ptr<UserInfoModel>& userInfo, std::int64_t lastId, const ReplyResult& result)>;
    // (success, post items, pinned posts, next cursor, reply or error)
    using FeedBlock = std::function<void(bool success, const kit::Json& list, const std::optional<ModelList<TopPostModel>>& topPosts,
        std::int64_t lastId, const ReplyResult& result)>;
    using HintBlock = std::function<void(bool success, const ReplyResult& result)>;

    // The square's three feeds, in the order of its feed bar.
    enum class SquareFeed { All, Essence, Recommend };
    // A page of one of the square's feeds: the all feed is the "/theme/plaza" request below, the
    // essence feed "theme/plaza/essence", the recommended feed "area/recommend/cherrypick".
    static void getSquarePage(SquareFeed feed, std::int64_t lastId, PageBlock block);

    // GET "/theme/plaza": pinned posts from "sticky" (kept in the session for the essence feed),
    // activities at 2, 9 and third from the end, the user record when the reply has one.
    static void getDuelingRecommendgetDuelingFirstPageDataWithLastId(std::int64_t lastId, FeedUserBlock withBlock);
    // GET "theme/plaza/essence": the pinned posts the session kept, activities at 2, 9 and 17.
    static void getDuelingEssenceDataWithLastId(std::int64_t lastId, FeedBlock withBlock);
    // GET "area/recommend/cherrypick": pinned posts from "sticky", activities at 2, 9 and 17.
    static void getDuelingDoraemonsRecommendDataWithLastId(std::int64_t lastId, FeedBlock withBlock);
    // GET "theme/plaza/essence" (type not 0) or "theme/plaza" (type 0): pinned posts from "top".
    static void getDuelingEssenceDataWithLastId(std::int64_t lastId, long withType, FeedBlock withBlock);
    // GET "/theme/plaza/": pinned posts from "top", a user record always.
    static void getDuelingAllContentDataWithLastId(std::int64_t lastId, FeedUserBlock withBlock);
    // GET "area/recommend/index" (signed cursor): pinned posts from "top", the user record when present.
    static void getDuelingRecommendDataWithLastId(std::int64_t lastId, FeedUserBlock withBlock);
    // GET "area/recommend/cherrypick" (signed cursor): pinned posts from "sticky", kept in the session.
    static void getDuelingLeaderEssenceDataWithLastId(std::int64_t lastId, FeedBlock withBlock);
    // GET "user/message/news". Sends nothing, and never calls back, while no ticket is stored:
    // the square polls it on a timer and has nothing to show before sign-in.
    static void getNewMessageHintRequestWithBlock(HintBlock block);

    // How a feed reads its reply.
    enum class PinnedSource { Sticky, Top, Session };
    enum class Activities { None, FirstPage, Essence };
    enum class UserRecord { None, WhenPresent, Always };
    struct FeedRules {
        PinnedSource pinned = PinnedSource::Top;
        Activities activities = Activities::None;
        UserRecord user = UserRecord::None;
        bool storesSticky = false;
    };
    struct FeedPage {
        bool success = false;
        kit::Json list;                                  // null after a failure
        ModelList<PostListModel> posts;                  // the dictionaries of `list`, in order
        std::optional<ModelList<TopPostModel>> topPosts;
        std::shared_ptr<UserInfoModel> userInfo;
        std::int64_t lastId = -1;
        ReplyResult result;
    };
    // The reply handling, callable without the network (tests, the reply fuzzer). It changes the
    // session's pinned posts where the rules say so.
    static FeedPage readFeed(const ReplyResult& result, const FeedRules& rules);
    static void hintReply(const ReplyResult& result, const HintBlock& block);

    // Inserts the first three entries of `activities` into `list` (see the .cpp).
    static void insertActivities(kit::Json& list, const kit::Json& activities, bool firstPage);
};

} // namespace mirel
