#include "Server/ThreadService.h"

#include "Server/Community.h"

#include <algorithm>

namespace mirel::server {

namespace {

kit::Json floorJson(const CommunityData& data, std::int64_t viewer, std::int64_t id, std::int64_t author, const std::string& content,
    const std::vector<std::string>& pics, std::int64_t time)
{
    return {{"id", id}, {"content", content}, {"emotions", data.visiblePictures(viewer, pics)}, {"publish_time", time},
        {"commenter_info", data.userInfo(author)}};
}

// One page of a duel's floors: the starter's post opens it as the first floor, under the post's
// own id, then the replies the viewer sees, in posting order or newest first. The floors are
// walked where they are kept and only those on the page are copied, so a page of a long thread
// costs what it shows. A cursor that is not a floor the viewer sees gives an empty page; `next`
// is the page's last id when more follow, else -1.
kit::Json floorPage(const CommunityData& data, const PostRecord& post, std::int64_t viewer, bool newestFirst, std::int64_t cursor, std::int64_t& next)
{
    next = -1;
    kit::Json list = kit::Json::array();
    // Floor 0 is the starter's post, floor i > 0 the reply post.comments[i - 1]; k counts floors
    // in the order shown.
    const std::size_t count = post.comments.size() + 1;
    auto floorAt = [&](std::size_t k) { return newestFirst ? count - 1 - k : k; };
    auto idOf = [&](std::size_t floor) { return floor == 0 ? post.id : post.comments[floor - 1]; };
    auto seen = [&](std::size_t floor) { return floor == 0 || data.isVisibleTo(viewer, data.comments.at(idOf(floor)).author); };
    std::size_t k = 0;
    if (cursor < 0)
        return list;
    if (cursor != 0) {
        while (k < count && idOf(floorAt(k)) != cursor)
            ++k;
        if (k == count || !seen(floorAt(k)))
            return list;
        ++k;
    }
    std::int64_t last = -1;
    for (; k < count; ++k) {
        const std::size_t floor = floorAt(k);
        if (!seen(floor))
            continue;
        if (list.size() == ThreadService::kPageSize) {
            next = last; // another floor follows this page
            break;
        }
        if (floor == 0) {
            list.push_back(floorJson(data, viewer, post.id, post.author, post.content, post.pics, post.time));
        } else {
            const CommentRecord& c = data.comments.at(idOf(floor));
            list.push_back(floorJson(data, viewer, c.id, c.author, c.content, c.pics, c.time));
        }
        last = idOf(floor);
    }
    return list;
}

// A page of a duel's floors with the starter's record: what every duel thread page answers.
kit::Json duelFloorsReply(const CommunityData& data, const PostRecord& post, std::int64_t viewer, bool newestFirst, std::int64_t cursor)
{
    std::int64_t next = -1;
    kit::Json reply = okReply();
    reply["comment_list"] = floorPage(data, post, viewer, newestFirst, cursor, next);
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

    // Floors count in posting order, whatever order the page is shown in. In posting order or
    // newest first the replies are walked where they are kept from the cursor on, and only those
    // on the page are copied, so a page of a long thread costs what it shows; by heat every reply
    // is weighed.
    std::vector<std::pair<std::int64_t, std::int64_t>> shown; // (reply, floor)
    std::int64_t nextCursor = -1;
    if (order == 1) {
        std::vector<const CommentRecord*> visible;
        std::map<std::int64_t, std::int64_t> floorOf;
        std::int64_t floor = 0;
        for (std::int64_t cid : post->comments) {
            const CommentRecord& c = data.comments.at(cid);
            floorOf[cid] = ++floor;
            if (data.isVisibleTo(viewer, c.author))
                visible.push_back(&c);
        }
        std::stable_sort(visible.begin(), visible.end(), [](const CommentRecord* a, const CommentRecord* b) { return a->likes.size() > b->likes.size(); });
        std::vector<std::int64_t> ids;
        for (const CommentRecord* c : visible)
            ids.push_back(c->id);
        Page page = pageAfter(ids, cursor, kPageSize);
        for (std::int64_t cid : page.ids)
            shown.emplace_back(cid, floorOf[cid]);
        nextCursor = page.nextCursor;
    } else {
        const std::size_t count = post->comments.size();
        const bool newestFirst = order == 2;
        auto indexAt = [&](std::size_t k) { return newestFirst ? count - 1 - k : k; };
        auto seen = [&](std::size_t index) { return data.isVisibleTo(viewer, data.comments.at(post->comments[index]).author); };
        std::size_t k = 0;
        bool known = cursor == 0;
        if (cursor > 0) {
            while (k < count && post->comments[indexAt(k)] != cursor)
                ++k;
            known = k < count && seen(indexAt(k));
            ++k;
        }
        for (; known && k < count; ++k) {
            const std::size_t index = indexAt(k);
            if (!seen(index))
                continue;
            if (shown.size() == kPageSize) {
                nextCursor = shown.back().first; // another reply follows this page
                break;
            }
            shown.emplace_back(post->comments[index], static_cast<std::int64_t>(index) + 1);
        }
    }

    kit::Json list = kit::Json::array();
    for (const auto& [cid, floorNumber] : shown) {
        const CommentRecord& c = data.comments.at(cid);
        kit::Json commenter = data.userInfo(c.author);
        commenter["role"] = role(c.author);
        kit::Json entry = {{"id", c.id}, {"commenter_info", commenter}, {"publish_time", c.time},
            {"is_like", c.likes.contains(viewer) ? 1 : 0}, {"like_num", static_cast<std::int64_t>(c.likes.size())},
            {"floor", floorNumber}, {"emotions", data.visiblePictures(viewer, c.pics)}};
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
    reply["last_id"] = nextCursor;
    return reply;
}

kit::Json ThreadService::like(CommunityData& data, std::int64_t viewer, const std::string& address, std::int64_t themeId, std::int64_t topicId,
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
    const std::pair<std::int64_t, std::int64_t> which {topicId, isComment ? commentId : 0};
    if (liked) {
        if (likes->contains(viewer))
            return refusal("已经赞过了");
        const Ledger::Item item = Ledger::Item::like(which.first, which.second);
        if (auto refused = data.charge(viewer, address, CommunityData::kLikeCost, &item))
            return *refused;
        likes->insert(viewer);
        data.ensureUser(viewer).liked.insert(which);
    } else {
        if (likes->erase(viewer) == 0)
            return refusal("还没有赞过");
        if (auto user = data.users.find(viewer); user != data.users.end())
            user->second.liked.erase(which);
        // Nothing for a like the seed gave.
        data.ledger().credit(viewer, Ledger::Item::like(which.first, which.second));
    }
    kit::Json reply = okReply();
    reply["like_num"] = static_cast<std::int64_t>(likes->size());
    return reply;
}

} // namespace mirel::server
