/*
 * Answers theme requests from the shared CommunityData, building the JSON reply in place. The
 * public methods hold data.mutex() from their first look at the data to the finished reply, so
 * pointers and references into the tables stay usable throughout, and the helpers above them rely
 * on that lock being held. Methods that change something first make their checks, then charge the
 * ledger, and only then write, so a refused request leaves follows, members and applications as
 * they were. Paged replies build or take a full ordered list of ids, cut it with pageAfter, and
 * return last_id as the cursor for the next request.
 */
#include "Server/ThemeService.h"

#include "Server/Community.h"

#include "Kit/Core/Text.h"
#include "Server/FeedService.h"

#include <algorithm>

namespace mirel::server {

namespace {

// Builds a theme's row as this viewer sees it. The viewer is looked up with find, so a user
// without a record simply counts as not following; callers that want the starting follows counted
// must call ensureUser first.
kit::Json themeRow(const CommunityData& data, const ThemeRecord& theme, std::int64_t viewer)
{
    bool followed = false;
    if (auto it = data.users.find(viewer); it != data.users.end())
        followed = it->second.followedThemes.contains(theme.id);
    return {{"id", theme.id}, {"title", theme.title}, {"cover", theme.cover}, {"info", theme.info},
        {"idFollowed", followed}, {"new_emotion_num", theme.newEmotionNum}, {"role", data.roleIn(theme, viewer)}};
}

kit::Json member(const CommunityData& data, std::int64_t uid, const ThemeRecord* silencedIn = nullptr)
{
    // The name and avatar start out empty, so an id whose user cannot be found still gives a
    // complete entry and the list keeps its length.
    kit::Json m = {{"id", uid}, {"n", ""}, {"c", ""}};
    if (auto user = data.community().user(uid)) {
        m["n"] = user->name;
        m["c"] = user->avatar;
    }
    // The member list says how long each member stays silenced ("f", milliseconds, 0 for none).
    if (silencedIn)
        m["f"] = data.muteLeft(*silencedIn, uid);
    return m;
}

// Looks a theme up without creating one; null means there is none. The pointer leads into the
// table, so use it only while the lock is held.
const ThemeRecord* findTheme(const CommunityData& data, std::int64_t themeId)
{
    auto it = data.themes.find(themeId);
    return it == data.themes.end() ? nullptr : &it->second;
}

} // namespace

kit::Json ThemeService::index(CommunityData& data, std::int64_t viewer)
{
    std::scoped_lock lock(data.mutex());
    // Done before the rows are built, because themeRow reads the same record to fill in
    // idFollowed.
    const UserRecord& user = data.ensureUser(viewer);
    kit::Json themes = kit::Json::array(), official = kit::Json::array();
    for (const auto& [id, theme] : data.themes) {
        // The two lists are filled independently: an official theme the viewer follows appears in
        // both.
        if (user.followedThemes.contains(id))
            themes.push_back(themeRow(data, theme, viewer));
        if (theme.official) {
            official.push_back({{"id", id}, {"title", theme.title}, {"info", theme.info}, {"cover", theme.cover},
                {"type", theme.type}, {"new_emotion_num", theme.newEmotionNum}});
        }
    }
    kit::Json reply = okReply();
    reply["themes"] = themes;
    reply["official"] = official;
    return reply;
}

kit::Json ThemeService::unfollowed(CommunityData& data, std::int64_t viewer)
{
    std::scoped_lock lock(data.mutex());
    const UserRecord& user = data.ensureUser(viewer);
    kit::Json themes = kit::Json::array();
    for (const auto& [id, theme] : data.themes) {
        // Rows are made only for themes missing from the viewer's follows, so idFollowed comes out
        // false in this reply.
        if (!user.followedThemes.contains(id))
            themes.push_back(themeRow(data, theme, viewer));
    }
    kit::Json reply = okReply();
    reply["themes"] = themes;
    return reply;
}

kit::Json ThemeService::follow(CommunityData& data, std::int64_t viewer, const std::string& address, std::int64_t themeId)
{
    std::scoped_lock lock(data.mutex());
    // contains comes first because operator[] alone would add an empty theme for an unknown id.
    ThemeRecord* theme = data.themes.contains(themeId) ? &data.themes[themeId] : nullptr;
    if (!theme)
        return refusal("主题不存在");
    // Checked before the charge, so that repeating a follow costs nothing.
    if (data.follows(viewer, themeId))
        return refusal("不可重复关注");
    // Every user starts out following the official themes: those follows come with the user's
    // record, which the table of users bounds, and are not charged.
    const Ledger::Item item = Ledger::Item::follow(themeId);
    // This is the last point of refusal. The item names the follow being paid for, and unfollow
    // builds the same item to have it credited.
    if (auto refused = data.charge(viewer, address, theme->official ? 0 : CommunityData::kFollowCost, &item))
        return *refused;
    // A follow is kept on both sides, in the user's followedThemes and the theme's members;
    // unfollow must undo both or the lists and counts drift apart.
    data.ensureUser(viewer).followedThemes.insert(themeId);
    // The founder is counted and shown apart from the members, and a viewer already listed is not
    // added twice.
    if (theme->founder != viewer && std::find(theme->members.begin(), theme->members.end(), viewer) == theme->members.end())
        theme->members.push_back(viewer);
    return okReply();
}

kit::Json ThemeService::unfollow(CommunityData& data, std::int64_t viewer, std::int64_t themeId)
{
    std::scoped_lock lock(data.mutex());
    ThemeRecord* theme = data.themes.contains(themeId) ? &data.themes[themeId] : nullptr;
    if (!theme)
        return refusal("主题不存在");
    if (theme->founder == viewer)
        return refusal("主题创建者不能取消关注");
    UserRecord& user = data.ensureUser(viewer);
    // The erase doubles as the test: zero removed means there was no follow, and the method leaves
    // before touching members or the ledger.
    if (user.followedThemes.erase(themeId) == 0)
        return refusal("还没有关注这个主题");
    std::erase(theme->members, viewer);
    // Nothing for a follow that was free (an official theme's, or one the seed gave).
    data.ledger().credit(viewer, Ledger::Item::follow(themeId));
    return okReply();
}

kit::Json ThemeService::apply(CommunityData& data, std::int64_t viewer, const std::string& address, const Application& application)
{
    if (application.name.empty() || application.subject.empty() || application.reason.empty())
        return refusal("请把资料填写完整");
    // The charge is a fixed part plus the bytes of all five texts, so it grows with what is
    // stored. The limit below counts UTF-16 units instead: 1000 units pass and 1001 are refused,
    // whatever their size in bytes.
    std::size_t cost = CommunityData::kApplicationCost;
    for (const std::string* text : {&application.name, &application.qq, &application.introduction, &application.subject, &application.reason}) {
        if (!isAcceptableText(*text))
            return unacceptableText();
        if (kit::utf16Length(*text) > kMaxApplicationText)
            return refusal(kTooLong);
        cost += text->size();
    }
    // The texts are checked before the lock is taken, as that needs nothing from the shared data.
    std::scoped_lock lock(data.mutex());
    // A new application takes the place of the user's earlier one, and of its charge.
    const Ledger::Item item = Ledger::Item::application();
    if (auto refused = data.charge(viewer, address, cost, &item))
        return *refused;
    ApplicationRecord record;
    record.name = application.name;
    record.qq = application.qq;
    record.introduction = application.introduction;
    record.subject = application.subject;
    record.reason = application.reason;
    // The sample server reviews at once, so every outcome can be seen.
    bool taken = std::any_of(data.themes.begin(), data.themes.end(), [&](const auto& t) { return t.second.title == application.subject; });
    if (taken) {
        record.status = 1;
        record.rej = "已经有同名的主题了，换一个试试吧";
    } else if (kit::utf16Length(application.reason) < 30) {
        record.status = 1;
        record.rej = "申请理由太简单了，请详细说明";
    } else if (application.subject.find(kQuickPassWord) != std::string::npos) {
        record.status = 0;
    } else {
        record.status = 2;
    }
    // The whole record is replaced, so the count of status checks starts over as well and a new
    // waiting application does not pass on its predecessor's looks.
    data.applications[viewer] = record;
    return okReply();
}

kit::Json ThemeService::applicationStatus(CommunityData& data, std::int64_t viewer)
{
    std::scoped_lock lock(data.mutex());
    auto it = data.applications.find(viewer);
    if (it == data.applications.end()) {
        kit::Json reply = refusal("还没有提交申请");
        // Status 3 exists only in this reply and is never stored; it tells the app that there is
        // no application.
        reply["status"] = 3;
        reply["rej"] = "";
        return reply;
    }
    // A waiting application is reviewed by the time the user looks again: it passes on the
    // second check, so both the waiting and the passed views can be seen.
    ApplicationRecord& record = it->second;
    if (record.status == 2 && record.checks > 0)
        record.status = 0;
    // Counted after the test above: the first look finds checks at 0 and still answers 2, the
    // second finds 1 and answers 0.
    ++record.checks;
    kit::Json reply = okReply();
    reply["status"] = record.status;
    reply["rej"] = record.rej;
    return reply;
}

kit::Json ThemeService::page(CommunityData& data, std::int64_t viewer, std::int64_t themeId, std::int64_t cursor, bool essenceOnly)
{
    std::scoped_lock lock(data.mutex());
    const ThemeRecord* theme = findTheme(data, themeId);
    if (!theme)
        return refusal("主题不存在");
    const UserRecord& user = data.ensureUser(viewer);
    // Counts the theme's pictures for everyone, including those that wall leaves out for this
    // viewer.
    std::int64_t pictureCount = std::count_if(data.pictures.begin(), data.pictures.end(), [&](const auto& p) { return p.second.themeId == themeId; });
    kit::Json info = {
        {"id", theme->id}, {"t", theme->title}, {"c", theme->cover},
        {"fc", static_cast<std::int64_t>(1 + theme->admins.size() + theme->members.size())}, {"nc", pictureCount},
        {"if", user.followedThemes.contains(themeId) ? 1 : 0}, {"d", theme->desc}, {"r", theme->rules},
    };
    // Pinned posts first, then the rest newest first.
    std::vector<std::int64_t> ids, pinned;
    // Walking the table backwards gives descending ids, which is what makes the list newest first.
    // Hidden and non-matching posts are dropped before paging, so they take up no room on a page.
    for (auto it = data.posts.rbegin(); it != data.posts.rend(); ++it) {
        const PostRecord& post = it->second;
        if (post.themeId != themeId || (essenceOnly && !post.fine) || !data.isVisibleTo(viewer, post.author))
            continue;
        (post.top ? pinned : ids).push_back(post.id);
    }
    // The pinned posts must be in place before the cut, since the cursor refers to a position in
    // the joined list.
    ids.insert(ids.begin(), pinned.begin(), pinned.end());
    Page p = pageAfter(ids, cursor, kPostPageSize);
    kit::Json list = kit::Json::array();
    for (std::int64_t id : p.ids)
        list.push_back(FeedService::postItem(data, data.posts.at(id), viewer, true));
    kit::Json reply = okReply();
    reply["info"] = info;
    reply["list"] = list;
    reply["last_id"] = p.nextCursor;
    return reply;
}

kit::Json ThemeService::wall(CommunityData& data, std::int64_t viewer, std::int64_t themeId, std::int64_t cursor)
{
    std::scoped_lock lock(data.mutex());
    if (!findTheme(data, themeId))
        return refusal("主题不存在");
    std::vector<std::int64_t> ids;
    for (auto it = data.pictures.rbegin(); it != data.pictures.rend(); ++it) {
        // Blocked pictures are left out before paging, so the page is cut from what the viewer may
        // see.
        if (it->second.themeId == themeId && !data.isPictureBlocked(viewer, it->second.url))
            ids.push_back(it->first);
    }
    Page p = pageAfter(ids, cursor, kWallPageSize);
    kit::Json list = kit::Json::array();
    for (std::int64_t id : p.ids)
        list.push_back({{"id", id}, {"url", data.pictures.at(id).url}});
    kit::Json reply = okReply();
    reply["wall"] = list;
    reply["last_id"] = p.nextCursor;
    return reply;
}

kit::Json ThemeService::memberSummary(CommunityData& data, std::int64_t themeId)
{
    std::scoped_lock lock(data.mutex());
    const ThemeRecord* theme = findTheme(data, themeId);
    if (!theme)
        return refusal("主题不存在");
    kit::Json admins = kit::Json::array(), members = kit::Json::array();
    for (std::int64_t uid : theme->admins)
        admins.push_back(member(data, uid));
    // Only the first 8 members are listed, while the count sent with them is the full one: 12
    // members give c 12 and 8 entries in l.
    for (std::size_t i = 0; i < theme->members.size() && i < 8; ++i)
        members.push_back(member(data, theme->members[i]));
    kit::Json reply = okReply();
    reply["c"] = member(data, theme->founder);
    reply["a"] = {{"c", theme->admins.size()}, {"l", admins}};
    reply["m"] = {{"c", theme->members.size()}, {"l", members}};
    return reply;
}

kit::Json ThemeService::memberList(CommunityData& data, std::int64_t themeId, std::int64_t cursor)
{
    std::scoped_lock lock(data.mutex());
    const ThemeRecord* theme = findTheme(data, themeId);
    if (!theme)
        return refusal("主题不存在");
    // members is in the order people joined, as follow appends at the end, and it is paged by user
    // id.
    Page p = pageAfter(theme->members, cursor, kMemberPageSize);
    kit::Json members = kit::Json::array();
    for (std::int64_t uid : p.ids)
        members.push_back(member(data, uid, theme));
    kit::Json reply = okReply();
    reply["m"] = {{"c", theme->members.size()}, {"l", members}};
    // The founder and the administrators head the first page only.
    if (cursor == 0) {
        kit::Json admins = kit::Json::array();
        for (std::int64_t uid : theme->admins)
            admins.push_back(member(data, uid, theme));
        reply["c"] = member(data, theme->founder, theme);
        reply["a"] = {{"c", theme->admins.size()}, {"l", admins}};
    }
    reply["last_id"] = p.nextCursor;
    return reply;
}

} // namespace mirel::server
