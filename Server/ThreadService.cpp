#include "Server/ThreadService.h"

#include "Server/Community.h"

#include <algorithm>

namespace mirel::server {

namespace {

struct Floor {
    std::int64_t id;
    std::int64_t author;
    std::string content;
    std::vector<std::string> pics;
    std::int64_t time;
};

// The starter's post opens a duel: it is the first floor, under the post's own id.
std::vector<Floor> duelFloors(const CommunityData& data, const PostRecord& post, std::int64_t viewer)
{
    std::vector<Floor> floors;
    floors.push_back({post.id, post.author, post.content, data.visiblePictures(viewer, post.pics), post.time});
    for (std::int64_t cid : post.comments) {
        const CommentRecord& c = data.comments.at(cid);
        if (data.isVisibleTo(viewer, c.author))
            floors.push_back({c.id, c.author, c.content, data.visiblePictures(viewer, c.pics), c.time});
    }
    return floors;
}

kit::Json floorJson(const CommunityData& data, const Floor& floor)
{
    return {{"id", floor.id}, {"content", floor.content}, {"emotions", floor.pics}, {"publish_time", floor.time},
        {"commenter_info", data.userInfo(floor.author)}};
}

kit::Json floorPage(const CommunityData& data, const std::vector<Floor>& floors, bool newestFirst, std::int64_t cursor, std::int64_t& next)
{
    std::vector<std::int64_t> ids;
    for (const Floor& f : floors)
        ids.push_back(f.id);
    if (newestFirst)
        std::reverse(ids.begin(), ids.end());
    Page page = pageAfter(ids, cursor, ThreadService::kPageSize);
    next = page.nextCursor;
    kit::Json list = kit::Json::array();
    for (std::int64_t id : page.ids) {
        auto it = std::find_if(floors.begin(), floors.end(), [id](const Floor& f) { return f.id == id; });
        list.push_back(floorJson(data, *it));
    }
    return list;
}

// A page of a duel's floors with the starter's record: what every duel thread page answers.
kit::Json duelFloorsReply(const CommunityData& data, const PostRecord& post, std::int64_t viewer, bool newestFirst, std::int64_t cursor)
{
    std::int64_t next = -1;
    kit::Json reply = okReply();
    reply["comment_list"] = floorPage(data, duelFloors(data, post, viewer), newestFirst, cursor, next);
    reply["last_id"] = next;
    reply["owner_info"] = data.userInfo(post.author);
    return reply;
}

const PostRecord* findPost(const CommunityData& data, std::int64_t topicId)
{
    auto it = data.posts.find(topicId);
    return it == data.posts.end() ? nullptr : &it->second;
}

} // namespace

kit::Json ThreadService::duelPage(CommunityData& data, std::int64_t viewer, std::int64_t topicId, bool backward, std::int64_t cursor)
{
    std::scoped_lock lock(data.mutex());
    const PostRecord* post = findPost(data, topicId);
    if (!post)
        return refusal("帖子不存在或已被删除");
    kit::Json reply = duelFloorsReply(data, *post, viewer, backward, cursor);
    reply["theme_id"] = post->themeId;
    if (auto it = data.themes.find(post->themeId); it != data.themes.end()) {
        reply["theme_title"] = it->second.title;
        reply["theme_cover"] = it->second.cover;
        std::string role = data.roleIn(it->second, viewer);
        reply["_privilege"] = role == "founder" ? 2 : role == "assist" ? 1 : 0;
        std::int64_t left = data.muteLeft(it->second, viewer);
        reply["left_time"] = left;
        reply["baned"] = left > 0 ? 1 : 0;
    } else {
        reply["left_time"] = 0;
        reply["baned"] = 0;
    }
    return reply;
}

kit::Json ThreadService::jpostPage(CommunityData& data, std::int64_t viewer, std::int64_t topicId, bool turn, std::int64_t cursor)
{
    std::scoped_lock lock(data.mutex());
    const PostRecord* post = findPost(data, topicId);
    if (!post)
        return refusal("帖子不存在或已被删除");
    return duelFloorsReply(data, *post, viewer, !turn, cursor);
}

kit::Json ThreadService::announcement(CommunityData& data, std::int64_t announcementId)
{
    std::scoped_lock lock(data.mutex());
    auto it = data.announcements.find(announcementId);
    if (it == data.announcements.end())
        return refusal("公告不存在");
    const AnnouncementRecord& a = it->second;
    kit::Json reply = okReply();
    reply["announce_info"] = {{"id", a.id}, {"title", a.title}, {"content", a.content}, {"publish_time", a.time}, {"emotions", a.pics}};
    reply["owner_info"] = data.userInfo(a.author);
    return reply;
}

kit::Json ThreadService::discussionPage(CommunityData& data, std::int64_t viewer, std::int64_t topicId, long order, std::int64_t cursor)
{
    std::scoped_lock lock(data.mutex());
    const PostRecord* post = findPost(data, topicId);
    if (!post)
        return refusal("帖子不存在或已被删除");
    const ThemeRecord* theme = data.themes.contains(post->themeId) ? &data.themes.at(post->themeId) : nullptr;
    auto role = [&](std::int64_t uid) { return theme ? data.roleIn(*theme, uid) : std::string("user"); };

    // Floors count in posting order, whatever order the page is shown in.
    std::vector<const CommentRecord*> visible;
    std::map<std::int64_t, std::int64_t> floorOf;
    std::int64_t floor = 0;
    for (std::int64_t cid : post->comments) {
        const CommentRecord& c = data.comments.at(cid);
        floorOf[cid] = ++floor;
        if (data.isVisibleTo(viewer, c.author))
            visible.push_back(&c);
    }
    if (order == 1) {
        std::stable_sort(visible.begin(), visible.end(), [](const CommentRecord* a, const CommentRecord* b) { return a->likes.size() > b->likes.size(); });
    } else if (order == 2) {
        std::reverse(visible.begin(), visible.end());
    }
    std::vector<std::int64_t> ids;
    for (const CommentRecord* c : visible)
        ids.push_back(c->id);
    Page page = pageAfter(ids, cursor, kPageSize);

    kit::Json list = kit::Json::array();
    for (std::int64_t cid : page.ids) {
        const CommentRecord& c = data.comments.at(cid);
        kit::Json commenter = data.userInfo(c.author);
        commenter["role"] = role(c.author);
        kit::Json entry = {{"id", c.id}, {"commenter_info", commenter}, {"publish_time", c.time},
            {"is_like", c.likes.contains(viewer) ? 1 : 0}, {"like_num", static_cast<std::int64_t>(c.likes.size())},
            {"floor", floorOf[cid]}, {"emotions", data.visiblePictures(viewer, c.pics)}};
        if (!c.content.empty())
            entry["content"] = c.content;
        list.push_back(entry);
    }
    kit::Json author = data.userInfo(post->author);
    author["role"] = role(post->author);
    kit::Json reply = okReply();
    reply["theme_id"] = post->themeId;
    reply["post_info"] = {{"id", post->id}, {"title", post->title}, {"content", post->content}, {"time", post->time},
        {"is_like", post->likes.contains(viewer) ? 1 : 0}, {"like_count", static_cast<std::int64_t>(post->likes.size())},
        {"emotions", data.visiblePictures(viewer, post->pics)}, {"commenter_info", author}};
    reply["comment_list"] = list;
    reply["last_id"] = page.nextCursor;
    return reply;
}

kit::Json ThreadService::like(CommunityData& data, std::int64_t viewer, std::int64_t themeId, std::int64_t topicId,
    std::int64_t commentId, bool isComment, bool liked)
{
    std::scoped_lock lock(data.mutex());
    auto post = data.posts.find(topicId);
    if (post == data.posts.end() || post->second.themeId != themeId)
        return refusal("帖子不存在或已被删除");
    std::set<std::int64_t>* likes = &post->second.likes;
    if (isComment) {
        auto c = data.comments.find(commentId);
        if (c == data.comments.end() || c->second.topicId != topicId)
            return refusal("回复不存在或已被删除");
        likes = &c->second.likes;
    }
    if (liked && !likes->insert(viewer).second)
        return refusal("已经赞过了");
    if (!liked && likes->erase(viewer) == 0)
        return refusal("还没有赞过");
    kit::Json reply = okReply();
    reply["like_num"] = static_cast<std::int64_t>(likes->size());
    return reply;
}

} // namespace mirel::server
