#include "Server/CommunityData.h"

#include "Kit/Core/Files.h"
#include "Kit/Core/JsonModel.h"
#include "Kit/Core/Text.h"
#include "Server/Community.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>

namespace mirel::server {

namespace {

std::vector<std::string> textList(const kit::Json& list)
{
    std::vector<std::string> out;
    for (const kit::Json& item : list) {
        if (item.is_string())
            out.push_back(item.get<std::string>());
    }
    return out;
}

std::vector<std::int64_t> idList(const kit::Json& list)
{
    std::vector<std::int64_t> out;
    for (const kit::Json& item : list) {
        if (auto id = kit::jsonToInt64(item))
            out.push_back(*id);
    }
    return out;
}

std::int64_t minutesAgo(std::int64_t now, const kit::Json& object)
{
    return now - kit::readInt64(object, "age_min") * 60000;
}

} // namespace

std::filesystem::path CommunityData::fixturesFolder()
{
    if (const char* env = std::getenv("MIREL_FIXTURES"); env && *env)
        return env;
    return std::filesystem::path(MIREL_SOURCE_DIR) / "Server" / "Fixtures";
}

std::int64_t CommunityData::nowMs() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

CommunityData::CommunityData(Community& community)
    : m_community(community)
{
}

std::recursive_mutex& CommunityData::mutex() const
{
    return m_community.mutex();
}

std::expected<void, std::string> CommunityData::load(const std::filesystem::path& fixtureFile)
{
    auto parsed = readFixture(fixtureFile);
    if (!parsed)
        return std::unexpected(parsed.error());
    const kit::Json& seed = *parsed;

    std::scoped_lock lock(mutex());
    CommunityData* data = this;
    std::int64_t now = data->nowMs();
    auto track = [&](std::int64_t id) { data->m_lastId = std::max(data->m_lastId, id); };

    for (const kit::Json& u : kit::readList(seed, "users")) {
        CommunityUser user;
        user.id = kit::readInt64(u, "id");
        user.name = kit::readText(u, "name");
        user.avatar = "art/face/" + std::to_string(user.id) + ".png";
        m_community.addUser(user);
        data->users[user.id].id = user.id;
    }
    for (const kit::Json& t : kit::readList(seed, "themes")) {
        ThemeRecord theme;
        theme.id = kit::readInt64(t, "id");
        theme.title = kit::readText(t, "title");
        theme.info = kit::readText(t, "info");
        theme.desc = kit::readText(t, "desc");
        theme.rules = kit::readText(t, "rules");
        theme.cover = "art/cover/" + std::to_string(theme.id) + ".png";
        theme.official = kit::readFlag(t, "official");
        theme.type = static_cast<int>(kit::readInteger(t, "type"));
        theme.founder = kit::readInt64(t, "founder");
        theme.admins = idList(kit::readList(t, "admins"));
        theme.members = idList(kit::readList(t, "members"));
        theme.newEmotionNum = kit::readInt64(t, "new_emotion_num");
        for (std::int64_t uid : theme.admins)
            data->users[uid].followedThemes.insert(theme.id);
        for (std::int64_t uid : theme.members)
            data->users[uid].followedThemes.insert(theme.id);
        data->users[theme.founder].followedThemes.insert(theme.id);
        data->themes[theme.id] = theme;
    }
    for (const kit::Json& p : kit::readList(seed, "posts")) {
        PostRecord post;
        post.id = kit::readInt64(p, "id");
        post.themeId = kit::readInt64(p, "theme");
        post.author = kit::readInt64(p, "author");
        post.kind = static_cast<int>(kit::readInteger(p, "kind"));
        post.title = kit::readText(p, "title");
        post.content = kit::readText(p, "content");
        post.pics = textList(kit::readList(p, "pics"));
        post.time = minutesAgo(now, p);
        post.fine = kit::readFlag(p, "fine");
        post.top = kit::readFlag(p, "top");
        for (std::int64_t uid : idList(kit::readList(p, "likes")))
            post.likes.insert(uid);
        for (const kit::Json& c : kit::readList(p, "comments")) {
            CommentRecord comment;
            comment.id = kit::readInt64(c, "id");
            comment.topicId = post.id;
            comment.author = kit::readInt64(c, "author");
            comment.content = kit::readText(c, "content");
            comment.pics = textList(kit::readList(c, "pics"));
            comment.time = minutesAgo(now, c);
            for (std::int64_t uid : idList(kit::readList(c, "likes")))
                comment.likes.insert(uid);
            post.comments.push_back(comment.id);
            track(comment.id);
            data->comments[comment.id] = comment;
        }
        track(post.id);
        data->posts[post.id] = post;
    }
    for (const kit::Json& a : kit::readList(seed, "announcements")) {
        AnnouncementRecord announcement;
        announcement.id = kit::readInt64(a, "id");
        announcement.title = kit::readText(a, "title");
        announcement.author = kit::readInt64(a, "author");
        announcement.content = kit::readText(a, "content");
        announcement.pics = textList(kit::readList(a, "pics"));
        announcement.time = minutesAgo(now, a);
        data->announcements[announcement.id] = announcement;
    }
    data->sticky = idList(kit::readList(seed, "sticky"));
    for (const kit::Json& a : kit::readList(seed, "activities")) {
        kit::Json entry = {
            {"id", kit::readInt64(a, "id")}, {"ti", kit::readText(a, "title")}, {"c", kit::readText(a, "content")},
            {"act_nu", kit::readInt64(a, "act_nu")}, {"act_tag", kit::readText(a, "act_tag")},
            {"td", kit::readInt64(a, "theme")}, {"tp", 1}, {"t", now - 3600000}, {"o", "官方"}, {"e", 0},
            {"cc", 0}, {"pc", kit::readList(a, "pics").size()}, {"es", kit::readList(a, "pics")},
        };
        if (auto theme = data->themes.find(kit::readInt64(a, "theme")); theme != data->themes.end())
            entry["th"] = theme->second.title;
        data->activities.push_back(entry);
    }
    for (const kit::Json& p : kit::readList(seed, "pictures")) {
        PictureRecord picture;
        picture.id = kit::readInt64(p, "id");
        picture.url = kit::readText(p, "url");
        picture.themeId = kit::readInt64(p, "theme");
        picture.time = minutesAgo(now, p);
        track(picture.id);
        data->pictures[picture.id] = picture;
    }
    // Pictures of posts and replies show in the newest-pictures feed and their theme's wall too.
    for (auto& [id, post] : data->posts) {
        auto add = [&](const std::vector<std::string>& pics, std::int64_t time) {
            for (const std::string& url : pics) {
                std::int64_t pid = ++data->m_lastId;
                data->pictures[pid] = PictureRecord{pid, url, post.themeId, time};
            }
        };
        add(post.pics, post.time);
        for (std::int64_t cid : post.comments)
            add(data->comments[cid].pics, data->comments[cid].time);
    }
    return {};
}

UserRecord& CommunityData::ensureUser(std::int64_t id)
{
    auto it = users.find(id);
    if (it != users.end())
        return it->second;
    UserRecord& user = users[id];
    user.id = id;
    for (auto& [tid, theme] : themes) {
        if (theme.official)
            user.followedThemes.insert(tid);
    }
    return user;
}

std::int64_t CommunityData::nextId()
{
    m_lastId += 1 + (nowMs() % 7);
    return m_lastId;
}

kit::Json CommunityData::userInfo(std::int64_t userId) const
{
    auto user = m_community.user(userId);
    if (!user)
        return {{"id", userId}, {"name", ""}, {"avatar", ""}};
    return {{"id", userId}, {"name", user->name}, {"avatar", user->avatar}};
}

std::string CommunityData::roleIn(const ThemeRecord& theme, std::int64_t userId) const
{
    if (theme.founder == userId)
        return "founder";
    if (std::find(theme.admins.begin(), theme.admins.end(), userId) != theme.admins.end())
        return "assist";
    return "user";
}

bool CommunityData::isVisibleTo(std::int64_t viewer, std::int64_t author) const
{
    auto it = users.find(viewer);
    return it == users.end() || !it->second.blockedUsers.contains(author);
}

bool CommunityData::isPictureBlocked(std::int64_t viewer, const std::string& path) const
{
    auto it = users.find(viewer);
    return it != users.end() && it->second.blockedPictures.contains(path);
}

std::vector<std::string> CommunityData::visiblePictures(std::int64_t viewer, const std::vector<std::string>& pics) const
{
    std::vector<std::string> out;
    for (const std::string& p : pics) {
        if (!isPictureBlocked(viewer, p))
            out.push_back(p);
    }
    return out;
}

std::optional<std::string> CommunityData::picturePath(const std::string& address) const
{
    std::string path = address;
    if (auto at = path.find("/pic/"); at != std::string::npos && path.find("://") != std::string::npos)
        path = path.substr(at + 5);
    while (!path.empty() && path.front() == '/')
        path.erase(path.begin());
    if (path.empty() || path.find("..") != std::string::npos || path.find('?') != std::string::npos || !kit::isValidUtf8(path))
        return std::nullopt;
    if (!path.starts_with("art/") && !path.starts_with("up/"))
        return std::nullopt;
    return path;
}

bool CommunityData::pictureExists(const std::string& path) const
{
    if (path.starts_with("up/"))
        return m_community.picture(path).has_value();
    return path.starts_with("art/");
}

std::expected<kit::Json, std::string> readFixture(const std::filesystem::path& file)
{
    auto text = kit::readFile(file);
    if (!text)
        return std::unexpected("cannot read " + file.string());
    auto parsed = kit::parseJson(*text);
    if (!parsed || !parsed->is_object())
        return std::unexpected("malformed " + file.string());
    return std::move(*parsed);
}

std::int64_t cursorParameter(const std::string& text)
{
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc() && end == text.data() + text.size())
        return value;
    std::uint64_t unsignedValue = 0;
    auto [uend, uec] = std::from_chars(text.data(), text.data() + text.size(), unsignedValue);
    if (uec == std::errc() && uend == text.data() + text.size())
        return static_cast<std::int64_t>(unsignedValue);
    return 0;
}

Page pageAfter(const std::vector<std::int64_t>& ordered, std::int64_t cursor, std::size_t pageSize)
{
    Page page;
    std::size_t start = 0;
    if (cursor < 0)
        return page;
    if (cursor != 0) {
        auto it = std::find(ordered.begin(), ordered.end(), cursor);
        if (it == ordered.end())
            return page;
        start = static_cast<std::size_t>(it - ordered.begin()) + 1;
    }
    std::size_t end = std::min(ordered.size(), start + pageSize);
    page.ids.assign(ordered.begin() + static_cast<std::ptrdiff_t>(start), ordered.begin() + static_cast<std::ptrdiff_t>(end));
    if (end < ordered.size() && !page.ids.empty())
        page.nextCursor = page.ids.back();
    return page;
}

kit::Json okReply()
{
    return {{"rt", 1}, {"message", ""}};
}

kit::Json refusal(const std::string& message)
{
    return {{"rt", 0}, {"message", message}};
}

} // namespace mirel::server
