/*
 * Builds feed replies from the community's posts, pictures and announcements, filtered for one
 * viewer. The post feeds share postPage and differ in the predicate they pass and the extra keys
 * they add. The entry points that answer a route hold the data mutex until their reply is built,
 * so its parts come from one state. The helpers and postItem take no lock and rely on the
 * caller's.
 */
#include "Server/FeedService.h"

#include "Kit/Core/JsonModel.h"
#include "Server/Community.h"

#include <algorithm>

namespace mirel::server {

namespace {

// The leaders' picks: essence posts and the well liked ones.
bool isRecommended(const PostRecord& post)
{
    // Either condition is enough: a fine post with no likes qualifies, a plain one with 5 likes
    // does not, and with 6 it does.
    return post.likes.size() >= 6 || post.fine;
}

kit::Json pinned(const CommunityData& data)
{
    kit::Json list = kit::Json::array();
    // Keeps the order of data.sticky and skips an id that has no announcement, so a stale id costs
    // an entry and not the reply.
    for (std::int64_t id : data.sticky) {
        if (auto it = data.announcements.find(id); it != data.announcements.end())
            list.push_back({{"id", id}, {"ti", it->second.title}});
    }
    return list;
}

// The activities as their threads stand now: a reply made since the seed counts, as it does on
// an ordinary post's row.
kit::Json liveActivities(const CommunityData& data)
{
    kit::Json list = data.activities;
    for (kit::Json& entry : list) {
        // An activity without a matching post keeps the "cc" it was stored with.
        if (auto post = data.posts.find(kit::readInt64(entry, "id")); post != data.posts.end())
            entry["cc"] = static_cast<std::int64_t>(post->second.comments.size());
    }
    return list;
}

// The filters run before the page is cut, so posts the viewer may not see use up none of its
// places. The caller must hold the data mutex, because ids gathered in the first loop are looked
// up again with at(), which throws on a missing one.
template<class Keep>
kit::Json postPage(const CommunityData& data, std::int64_t viewer, std::int64_t cursor, Keep keep)
{
    std::vector<std::int64_t> ids;
    for (auto it = data.posts.rbegin(); it != data.posts.rend(); ++it) {
        if (keep(it->second) && data.isVisibleTo(viewer, it->second.author))
            ids.push_back(it->first);
    }
    Page page = pageAfter(ids, cursor, FeedService::kPostPageSize);
    kit::Json list = kit::Json::array();
    for (std::int64_t id : page.ids)
        list.push_back(FeedService::postItem(data, data.posts.at(id), viewer, false));
    kit::Json reply = okReply();
    reply["list"] = list;
    reply["last_id"] = page.nextCursor;
    // Cursor 0 is the first page. Later pages still carry "act", as an empty array, so the key is
    // present on each page.
    reply["act"] = cursor == 0 ? liveActivities(data) : kit::Json::array();
    return reply;
}

} // namespace

kit::Json FeedService::postItem(const CommunityData& data, const PostRecord& post, std::int64_t viewer, bool forTheme)
{
    // "pc" and "es" both come from this filtered list and therefore agree: if one of three
    // pictures is hidden from the viewer, "pc" is 2.
    auto pics = data.visiblePictures(viewer, post.pics);
    std::string owner;
    // A post whose author is not found stays in the list with an empty "o".
    if (auto author = data.community().user(post.author))
        owner = author->name;
    kit::Json item = {
        {"id", post.id}, {"ti", post.title}, {"c", post.content}, {"o", owner}, {"t", post.time},
        {"pc", static_cast<std::int64_t>(pics.size())}, {"cc", static_cast<std::int64_t>(post.comments.size())},
        {"e", post.fine ? 1 : 0}, {"tp", post.kind}, {"es", pics}, {"top", post.top ? 1 : 0},
    };
    // "td" is written even when the theme is unknown; "th" is then left out.
    if (!forTheme) {
        item["td"] = post.themeId;
        if (auto it = data.themes.find(post.themeId); it != data.themes.end())
            item["th"] = it->second.title;
    }
    return item;
}

kit::Json FeedService::plaza(CommunityData& data, std::int64_t viewer, std::int64_t cursor)
{
    std::scoped_lock lock(data.mutex());
    kit::Json reply = postPage(data, viewer, cursor, [](const PostRecord&) { return true; });
    // The same pinned list goes out under both keys.
    reply["sticky"] = pinned(data);
    reply["top"] = pinned(data);
    reply["user_info"] = data.userInfo(viewer);
    return reply;
}

kit::Json FeedService::essence(CommunityData& data, std::int64_t viewer, std::int64_t cursor)
{
    std::scoped_lock lock(data.mutex());
    // Tests the same flag as "last_fid" in messageMarkers; change both together, or the marker
    // stops matching the feed's first post.
    kit::Json reply = postPage(data, viewer, cursor, [](const PostRecord& p) { return p.fine; });
    reply["top"] = pinned(data);
    return reply;
}

kit::Json FeedService::recommended(CommunityData& data, std::int64_t viewer, std::int64_t cursor)
{
    std::scoped_lock lock(data.mutex());
    kit::Json reply = postPage(data, viewer, cursor, isRecommended);
    reply["sticky"] = pinned(data);
    reply["top"] = pinned(data);
    reply["user_info"] = data.userInfo(viewer);
    return reply;
}

kit::Json FeedService::messageMarkers(CommunityData& data, std::int64_t viewer)
{
    std::scoped_lock lock(data.mutex());
    // Each marker is the first id of the feed whose dot it lights, as this viewer sees the feed,
    // so a dot means that feed has something new.
    auto newest = [&](auto keep) -> std::int64_t {
        // Same order and filters as postPage, but it stops at the first match; 0 means the viewer
        // has no such post.
        for (auto it = data.posts.rbegin(); it != data.posts.rend(); ++it) {
            if (keep(it->second) && data.isVisibleTo(viewer, it->second.author))
                return it->first;
        }
        return 0;
    };
    std::int64_t lastPicture = 0;
    // Uses newestPictures' order and block test. With pictures 7, 8 and 9 and the last one
    // blocked, the marker is 8; with none left it stays 0.
    for (auto it = data.pictures.rbegin(); it != data.pictures.rend(); ++it) {
        if (!data.isPictureBlocked(viewer, it->second.url)) {
            lastPicture = it->first;
            break;
        }
    }
    kit::Json reply = okReply();
    reply["last_rid"] = newest(isRecommended);
    reply["last_tid"] = lastPicture;
    reply["last_fid"] = newest([](const PostRecord& p) { return p.fine; });
    return reply;
}

kit::Json FeedService::newestPictures(CommunityData& data, std::int64_t viewer, std::int64_t cursor)
{
    std::scoped_lock lock(data.mutex());
    std::vector<std::int64_t> ids;
    for (auto it = data.pictures.rbegin(); it != data.pictures.rend(); ++it) {
        // The block goes by url, not id, so entries sharing a blocked url all disappear for this
        // viewer.
        if (!data.isPictureBlocked(viewer, it->second.url))
            ids.push_back(it->first);
    }
    Page page = pageAfter(ids, cursor, kPicturePageSize);
    kit::Json list = kit::Json::array();
    for (std::int64_t id : page.ids)
        list.push_back({{"id", id}, {"url", data.pictures.at(id).url}});
    kit::Json reply = okReply();
    reply["news"] = list;
    reply["last_id"] = page.nextCursor;
    return reply;
}

} // namespace mirel::server
