/*
 * Requests the duel square's feeds and reads each reply into a FeedPage as a FeedRules record
 * directs. A feed method chooses path, cursor form and rules; requestPage sends the request and
 * passes the answer through readFeed. The positional methods wrap their block with unpacked, so
 * they share that same route. The feeds also share the pinned posts held by LoginModel: some rules
 * write them and the essence feed reads them, so what it shows pinned depends on which feed was
 * read before it.
 */
#include "Main/Network/DuelIngModel.h"

#include "Kit/Core/JsonModel.h"
#include "Main/Network/LoginModel.h"
#include "Main/Network/ReplyReader.h"

#include <algorithm>

namespace mirel {

namespace {

// The cursor form belongs to the feed method, not to the path: "area/recommend/cherrypick" is
// requested with the unsigned form by one method and the signed form by another.
Params unsignedCursor(std::int64_t lastId)
{
    return ReplyReader::cursorParams(lastId, ReplyReader::CursorForm::Unsigned);
}

Params signedCursor(std::int64_t lastId)
{
    return ReplyReader::cursorParams(lastId);
}

void requestPage(const std::string& path, const Params& params, DuelIngModel::FeedRules rules, DuelIngModel::PageBlock block)
{
    ReplyReader::requestApi(path, params, "GET", [rules, block = std::move(block)](const ReplyResult& result) {
        // The reply is read even without a block, because readFeed may also store pinned posts in
        // the session.
        const auto page = DuelIngModel::readFeed(result, rules);
        if (block)
            block(page);
    });
}

DuelIngModel::PageBlock unpacked(DuelIngModel::FeedBlock block)
{
    // An empty block must stay empty. Wrapped in a lambda it would pass the check in requestPage
    // and throw when the page arrives.
    if (!block)
        return {};
    return [block = std::move(block)](const DuelIngModel::FeedPage& page) { block(page.success, page.list, page.topPosts, page.lastId, page.result); };
}

DuelIngModel::PageBlock unpacked(DuelIngModel::FeedUserBlock block)
{
    if (!block)
        return {};
    // The page's ready-made posts are not among the positional arguments; these callers get the
    // raw items of the list instead.
    return [block = std::move(block)](const DuelIngModel::FeedPage& page) {
        block(page.success, page.list, page.topPosts, page.userInfo, page.lastId, page.result);
    };
}

void requestFeed(const std::string& path, const Params& params, DuelIngModel::FeedRules rules, DuelIngModel::FeedBlock block)
{
    requestPage(path, params, rules, unpacked(std::move(block)));
}

void requestUserFeed(const std::string& path, const Params& params, DuelIngModel::FeedRules rules, DuelIngModel::FeedUserBlock block)
{
    requestPage(path, params, rules, unpacked(std::move(block)));
}

ModelList<PostListModel> postsOf(const kit::Json& list)
{
    ModelList<PostListModel> posts;
    for (const kit::Json& entry : list) {
        // Entries that are not objects are skipped, so the posts can be fewer than the list's
        // items and an index into one need not fit the other.
        if (entry.is_object())
            posts.push_back(PostListModel::initWithDictionary(entry));
    }
    return posts;
}

} // namespace

void DuelIngModel::insertActivities(kit::Json& list, const kit::Json& activities, bool firstPage)
{
    if (!list.is_array() || !activities.is_array())
        return;
    // Entry 0 goes to position 2, entry 1 to 9, entry 2 to 17 (or, on the first page, to the
    // list's length at that moment minus 2); later entries are ignored. A position beyond a
    // short list's end puts the entry at the end.
    for (std::size_t i = 0; i < activities.size() && i < 3; ++i) {
        // A skipped entry still uses up its turn: if entry 0 is not an object, entry 1 goes to 9
        // all the same.
        if (!activities[i].is_object())
            continue;
        // The count is taken anew each round because earlier inserts lengthen the list. With 20
        // posts on the first page, two inserts make 22, so the third entry goes to 20 and ends up
        // third from the end of 23.
        std::ptrdiff_t count = static_cast<std::ptrdiff_t>(list.size());
        std::ptrdiff_t position = i == 0 ? 2 : i == 1 ? 9 : firstPage ? count - 2 : 17;
        // Keeps the iterator within the list: with one post, position 2 becomes 1, and count minus
        // 2 on an empty list becomes 0 instead of -2.
        position = std::clamp<std::ptrdiff_t>(position, 0, count);
        list.insert(list.begin() + position, activities[i]);
    }
}

DuelIngModel::FeedPage DuelIngModel::readFeed(const ReplyResult& result, const FeedRules& rules)
{
    FeedPage page;
    page.result = result;
    // A failure leaves the page at its defaults and the session's pinned posts untouched.
    if (!ReplyReader::isSuccess(result))
        return page;
    // This refers to the page's own copy, so the edits below show in the result handed back while
    // the caller's reply stays as it was.
    kit::Json& reply = std::get<kit::Json>(page.result);
    page.success = true;

    // A missing or malformed list becomes an empty array; otherwise insertActivities would return
    // without placing anything.
    if (!reply["list"].is_array())
        reply["list"] = kit::Json::array();
    LoginModel& session = LoginModel::shareLoginModel();
    switch (rules.pinned) {
    case PinnedSource::Sticky:
        page.topPosts = readModels<TopPostModel>(reply, "sticky");
        break;
    case PinnedSource::Top:
        page.topPosts = readModels<TopPostModel>(reply, "top");
        break;
    case PinnedSource::Session:
        page.topPosts = session.topPostsArr;
        break;
    }
    // The dereference needs topPosts to hold a list, so a new pinned source must fill it in the
    // switch above. Storing happens on each successful read under such rules, whatever the cursor
    // was.
    if (rules.storesSticky)
        session.topPostsArr = *page.topPosts;
    if (rules.activities != Activities::None)
        insertActivities(reply["list"], kit::readList(reply, "act"), rules.activities == Activities::FirstPage);
    // With WhenPresent, a reply without "user_info" leaves the pointer null, and blocks must allow
    // for that.
    if (rules.user == UserRecord::Always || (rules.user == UserRecord::WhenPresent && kit::jsonHasKey(reply, "user_info")))
        page.userInfo = UserInfoModel::fromDictionary(kit::readObject(reply, "user_info"));
    page.lastId = ReplyReader::lastId(reply);
    // Copied after the inserts, so that both the list and the posts made from it include the
    // activities.
    page.list = reply["list"];
    page.posts = postsOf(page.list);
    return page;
}

void DuelIngModel::hintReply(const ReplyResult& result, const HintBlock& block)
{
    if (block)
        block(ReplyReader::isSuccess(result), result);
}

void DuelIngModel::getSquarePage(SquareFeed feed, std::int64_t lastId, PageBlock block)
{
    switch (feed) {
    case SquareFeed::All:
        // The final true stores this feed's "sticky" posts, which the essence feed below takes
        // from the session.
        requestPage("/theme/plaza", unsignedCursor(lastId), {PinnedSource::Sticky, Activities::FirstPage, UserRecord::WhenPresent, true},
            std::move(block));
        break;
    case SquareFeed::Essence:
        requestPage("theme/plaza/essence", unsignedCursor(lastId), {PinnedSource::Session, Activities::Essence, UserRecord::None, false},
            std::move(block));
        break;
    case SquareFeed::Recommend:
        // Reads its own "sticky" posts but does not store them, so loading this feed leaves the
        // essence feed's pinned posts alone.
        requestPage("area/recommend/cherrypick", unsignedCursor(lastId),
            {PinnedSource::Sticky, Activities::Essence, UserRecord::None, false}, std::move(block));
        break;
    }
}

void DuelIngModel::getDuelingRecommendgetDuelingFirstPageDataWithLastId(std::int64_t lastId, FeedUserBlock withBlock)
{
    getSquarePage(SquareFeed::All, lastId, unpacked(std::move(withBlock)));
}

void DuelIngModel::getDuelingEssenceDataWithLastId(std::int64_t lastId, FeedBlock withBlock)
{
    getSquarePage(SquareFeed::Essence, lastId, unpacked(std::move(withBlock)));
}

void DuelIngModel::getDuelingDoraemonsRecommendDataWithLastId(std::int64_t lastId, FeedBlock withBlock)
{
    getSquarePage(SquareFeed::Recommend, lastId, unpacked(std::move(withBlock)));
}

void DuelIngModel::getDuelingEssenceDataWithLastId(std::int64_t lastId, long withType, FeedBlock withBlock)
{
    // Unlike the overload without a type, this one reads pinned posts from "top" and inserts no
    // activities, even when both ask for the essence path.
    requestFeed(withType != 0 ? "theme/plaza/essence" : "theme/plaza", unsignedCursor(lastId),
        {PinnedSource::Top, Activities::None, UserRecord::None, false}, std::move(withBlock));
}

void DuelIngModel::getDuelingAllContentDataWithLastId(std::int64_t lastId, FeedUserBlock withBlock)
{
    requestUserFeed("/theme/plaza/", unsignedCursor(lastId), {PinnedSource::Top, Activities::None, UserRecord::Always, false},
        std::move(withBlock));
}

void DuelIngModel::getDuelingRecommendDataWithLastId(std::int64_t lastId, FeedUserBlock withBlock)
{
    requestUserFeed("area/recommend/index", signedCursor(lastId), {PinnedSource::Top, Activities::None, UserRecord::WhenPresent, false},
        std::move(withBlock));
}

void DuelIngModel::getDuelingLeaderEssenceDataWithLastId(std::int64_t lastId, FeedBlock withBlock)
{
    // Same path as the square's recommended feed, but this one stores its "sticky" posts and so
    // replaces those the essence feed will show.
    requestFeed("area/recommend/cherrypick", signedCursor(lastId), {PinnedSource::Sticky, Activities::None, UserRecord::None, true},
        std::move(withBlock));
}

void DuelIngModel::getNewMessageHintRequestWithBlock(HintBlock block)
{
    // The ticket is looked up on each call, so a polling caller starts getting answers after
    // sign-in without being restarted.
    if (!LoginModel::storedTicket())
        return;
    ReplyReader::requestApi("user/message/news", {}, "GET", [block](const ReplyResult& result) { hintReply(result, block); });
}

} // namespace mirel
