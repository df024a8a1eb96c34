/*
 * Fills the community's in-memory content from a JSON seed and answers the questions handlers ask
 * of it: who follows, moderates, is muted or blocked, which pictures may be named, what a write
 * costs. Loading files themes, posts, replies and pictures by id first, then derives
 * announcements, activities, follows and the picture wall from them, so its steps depend on their
 * order. State is guarded by the Community's recursive lock. Loading, muting, adding to the wall
 * and dropping a user take it themselves; the other methods touching the maps do not, so a caller
 * must hold it. Free functions at the end check text, read cursors, cut pages and build replies.
 */
#include "Server/CommunityData.h"

#include "Kit/Core/Files.h"
#include "Kit/Core/JsonModel.h"
#include "Kit/Core/Text.h"
#include "Server/Community.h"
#include "Server/PictureArt.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <limits>

namespace mirel::server {

namespace {

// Entries that are not strings are skipped without an error: ["a", 3, "b"] gives "a" and "b".
std::vector<std::string> textList(const kit::Json& list)
{
    std::vector<std::string> out;
    for (const kit::Json& item : list) {
        if (item.is_string())
            out.push_back(item.get<std::string>());
    }
    return out;
}

// Entries that jsonToInt64 cannot convert are skipped, so the result may be shorter than the list.
std::vector<std::int64_t> idList(const kit::Json& list)
{
    std::vector<std::int64_t> out;
    for (const kit::Json& item : list) {
        if (auto id = kit::jsonToInt64(item))
            out.push_back(*id);
    }
    return out;
}

// Seed times are ages in minutes, so the content looks equally recent whenever the server starts:
// an age_min of 5 gives now - 300000 milliseconds.
std::int64_t minutesAgo(std::int64_t now, const kit::Json& object)
{
    return now - kit::readInt64(object, "age_min") * 60000;
}

} // namespace

// MIREL_FIXTURES wins when it is set and not empty; otherwise the folder is found under the source
// path fixed at build time.
std::filesystem::path CommunityData::fixturesFolder()
{
    if (const char* env = std::getenv("MIREL_FIXTURES"); env && *env)
        return env;
    return std::filesystem::path(MIREL_SOURCE_DIR) / "Server" / "Fixtures";
}

// Wall-clock time, not a steady clock: post times and the ends of silences are both on this scale,
// so setting the system clock shifts how long a silence has left.
std::int64_t CommunityData::nowMs() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

CommunityData::CommunityData(Community& community)
    : m_community(community)
{
}

// The same lock Community uses. It is recursive, so methods here that take it may be called by a
// handler already holding it, or by load.
std::recursive_mutex& CommunityData::mutex() const
{
    return m_community.mutex();
}

namespace {

// The time parameter is unused; it is there so that the function fits the pointer type readEach
// takes. The cover path is made from the id, not read from the seed: theme 7 gets art/cover/7.png.
ThemeRecord readTheme(const kit::Json& t, std::int64_t)
{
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
    return theme;
}

// Leaves topicId unset, because a seeded reply does not say which post it is nested in; load fills
// it in.
CommentRecord readComment(const kit::Json& c, std::int64_t now)
{
    CommentRecord comment;
    comment.id = kit::readInt64(c, "id");
    comment.author = kit::readInt64(c, "author");
    comment.content = kit::readText(c, "content");
    comment.pics = textList(kit::readList(c, "pics"));
    comment.time = minutesAgo(now, c);
    for (std::int64_t uid : idList(kit::readList(c, "likes")))
        comment.likes.insert(uid);
    return comment;
}

PostRecord readPost(const kit::Json& p, std::int64_t now)
{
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
    // The post keeps its replies' ids only, in seed order. Load files the full records in a second
    // pass over the same list.
    for (const kit::Json& c : kit::readList(p, "comments"))
        post.comments.push_back(kit::readInt64(c, "id"));
    return post;
}

AnnouncementRecord readAnnouncement(const kit::Json& a, std::int64_t now)
{
    AnnouncementRecord announcement;
    announcement.id = kit::readInt64(a, "id");
    announcement.title = kit::readText(a, "title");
    announcement.author = kit::readInt64(a, "author");
    announcement.content = kit::readText(a, "content");
    announcement.pics = textList(kit::readList(a, "pics"));
    announcement.time = minutesAgo(now, a);
    return announcement;
}

// Initialised by position, so the order here must follow PictureRecord's fields: id, address,
// theme, time.
PictureRecord readPicture(const kit::Json& p, std::int64_t now)
{
    return PictureRecord{kit::readInt64(p, "id"), kit::readText(p, "url"), kit::readInt64(p, "theme"), minutesAgo(now, p)};
}

// Reads every entry of a seed list into records filed by their id.
template<class Record>
void readEach(const kit::Json& list, std::int64_t now, Record (*read)(const kit::Json&, std::int64_t), std::map<std::int64_t, Record>& into)
{
    for (const kit::Json& entry : list) {
        Record record = read(entry, now);
        // An id that appears twice keeps the later entry.
        into[record.id] = std::move(record);
    }
}

} // namespace

// The file is read and checked before the lock is taken, so on an error nothing has changed. Meant
// to run once on an empty board: a second run would append the activities again and file the
// posts' pictures again under new ids.
std::expected<void, std::string> CommunityData::load(const std::filesystem::path& fixtureFile)
{
    auto parsed = readFixture(fixtureFile);
    if (!parsed)
        return std::unexpected(parsed.error());
    const kit::Json& seed = *parsed;

    std::scoped_lock lock(mutex());
    // One moment serves all the records, so entries with equal ages get equal times.
    std::int64_t now = nowMs();

    for (const kit::Json& u : kit::readList(seed, "users")) {
        CommunityUser user;
        user.id = kit::readInt64(u, "id");
        user.name = kit::readText(u, "name");
        user.avatar = "art/face/" + std::to_string(user.id) + ".png";
        m_community.addUser(user);
        // Made directly rather than with ensureUser, which would add every official theme known so
        // far; seeded users get their follows from the theme lists further down.
        users[user.id].id = user.id;
    }
    readEach(kit::readList(seed, "themes"), now, readTheme, themes);
    readEach(kit::readList(seed, "posts"), now, readPost, posts);
    // Second pass, for the replies: readEach hands its reader one entry at a time, with no way to
    // pass the enclosing post's id.
    for (const kit::Json& p : kit::readList(seed, "posts")) {
        std::int64_t topicId = kit::readInt64(p, "id");
        for (const kit::Json& c : kit::readList(p, "comments")) {
            CommentRecord comment = readComment(c, now);
            comment.topicId = topicId;
            comments[comment.id] = std::move(comment);
        }
    }
    readEach(kit::readList(seed, "announcements"), now, readAnnouncement, announcements);
    readEach(kit::readList(seed, "pictures"), now, readPicture, pictures);
    sticky = idList(kit::readList(seed, "sticky"));
    // A pinned entry opens its thread like any post, and reads as an announcement too.
    for (std::int64_t id : sticky) {
        auto post = posts.find(id);
        // Pinned ids without a post are passed over, and an announcement the seed wrote itself
        // under that id keeps its own text.
        if (post == posts.end() || announcements.contains(id))
            continue;
        const PostRecord& p = post->second;
        announcements[id] = AnnouncementRecord{id, p.title, p.author, p.content, p.pics, p.time};
    }
    // Activities are threads of their own, shown among the posts with their banner; a tap opens
    // the thread they name.
    for (const kit::Json& a : kit::readList(seed, "activities")) {
        auto post = posts.find(kit::readInt64(a, "topic"));
        // An activity whose thread is not among the posts is left out, since a tap would have
        // nothing to open.
        if (post == posts.end())
            continue;
        const PostRecord& p = post->second;
        // Counts are taken from the post as it stands now: one with 3 replies and 2 pictures gives
        // cc 3 and pc 2.
        kit::Json entry = {
            {"id", p.id}, {"ti", kit::readText(a, "title")}, {"c", kit::readText(a, "content")},
            {"act_nu", kit::readInt64(a, "act_nu")}, {"act_tag", kit::readText(a, "act_tag")},
            {"td", p.themeId}, {"tp", p.kind}, {"t", p.time}, {"o", "官方"}, {"e", p.fine ? 1 : 0},
            {"cc", static_cast<std::int64_t>(p.comments.size())}, {"pc", static_cast<std::int64_t>(p.pics.size())}, {"es", p.pics},
        };
        // The theme's title is added only when the theme exists; otherwise the entry has no "th"
        // key.
        if (auto theme = themes.find(p.themeId); theme != themes.end())
            entry["th"] = theme->second.title;
        activities.push_back(entry);
    }
    // Silenced members, each for a time counted from now.
    for (const kit::Json& t : kit::readList(seed, "themes")) {
        // Must come after the themes are filed, as mute returns false for a theme it cannot find.
        // A left_min of 90 becomes 5400000 milliseconds.
        for (const kit::Json& m : kit::readList(t, "mutes"))
            mute(kit::readInt64(t, "id"), kit::readInt64(m, "user"), kit::readInt64(m, "left_min") * 60000);
    }
    // Chosen devices sign in as seeded users (a theme's founder, an administrator...).
    for (const kit::Json& device : kit::readList(seed, "devices"))
        m_community.bindDevice(kit::readText(device, "device"), kit::readInt64(device, "user"));

    // Founders, administrators and members follow their themes.
    for (const auto& [id, theme] : themes) {
        for (std::int64_t uid : theme.admins)
            users[uid].followedThemes.insert(id);
        for (std::int64_t uid : theme.members)
            users[uid].followedThemes.insert(id);
        users[theme.founder].followedThemes.insert(id);
    }
    // New ids are issued above every seeded post, reply and picture.
    if (!posts.empty())
        m_lastId = std::max(m_lastId, posts.rbegin()->first);
    // These maps are ordered by id, so the last key is the greatest. With posts up to 120, replies
    // up to 340 and pictures up to 90, m_lastId ends at 340, unless it was higher already.
    if (!comments.empty())
        m_lastId = std::max(m_lastId, comments.rbegin()->first);
    if (!pictures.empty())
        m_lastId = std::max(m_lastId, pictures.rbegin()->first);
    // Pictures of posts and replies show in the newest-pictures feed and their theme's wall too.
    // A named reference, not a structured binding: lambdas may capture it under every compiler.
    for (auto& entry : posts) {
        PostRecord& post = entry.second;
        auto add = [&](const std::vector<std::string>& pics, std::int64_t time) {
            for (const std::string& url : pics) {
                // Needs m_lastId raised above the seeded pictures first, or a new record could
                // overwrite one of them.
                std::int64_t pid = ++m_lastId;
                pictures[pid] = PictureRecord{pid, url, post.themeId, time};
            }
        };
        add(post.pics, post.time);
        // The ids come from the same nested lists the reply records were filed from, so the
        // lookups find existing records.
        for (std::int64_t cid : post.comments)
            add(comments[cid].pics, comments[cid].time);
    }
    // Built last, from seeded pictures and those just added, so that addToWall recognises them all
    // as present.
    for (const auto& [id, picture] : pictures)
        m_onWall.emplace(picture.themeId, picture.url);
    return {};
}

// A user seen for the first time starts out following every official theme; an existing record is
// returned untouched. The reference holds until dropUser erases the record.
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
    // Steps by 1 to 7 depending on the current millisecond, so ids rise strictly but leave gaps:
    // from 1000, a time whose remainder by 7 is 3 gives 1004.
    m_lastId += 1 + (nowMs() % 7);
    return m_lastId;
}

bool CommunityData::addToWall(std::int64_t themeId, const std::string& url)
{
    std::scoped_lock lock(mutex());
    // The insertion is also the test: a pair already there means the picture is on this theme's
    // wall, and no id is spent. The same picture may still be added to another theme.
    if (!m_onWall.emplace(themeId, url).second)
        return false;
    std::int64_t id = nextId();
    pictures[id] = PictureRecord{id, url, themeId, nowMs()};
    return true;
}

kit::Json CommunityData::userInfo(std::int64_t userId) const
{
    auto user = m_community.user(userId);
    // Posts outlive a dropped user, so an unknown id still gets an object of the same shape, with
    // an empty name and avatar.
    if (!user)
        return {{"id", userId}, {"name", ""}, {"avatar", ""}};
    return {{"id", userId}, {"name", user->name}, {"avatar", user->avatar}};
}

// The founder is tested first, so one who is also listed as an administrator is still "founder".
// Muting depends on the exact text "user".
std::string CommunityData::roleIn(const ThemeRecord& theme, std::int64_t userId) const
{
    if (theme.founder == userId)
        return "founder";
    if (std::find(theme.admins.begin(), theme.admins.end(), userId) != theme.admins.end())
        return "assist";
    return "user";
}

bool CommunityData::follows(std::int64_t userId, std::int64_t themeId) const
{
    if (auto user = users.find(userId); user != users.end())
        return user->second.followedThemes.contains(themeId);
    // A user without a record is answered as ensureUser would set them up: following official
    // themes only. This method is const and cannot create the record, so the two rules must change
    // together.
    auto theme = themes.find(themeId);
    return theme != themes.end() && theme->second.official;
}

std::int64_t CommunityData::muteLeft(const ThemeRecord& theme, std::int64_t userId) const
{
    // Founders and administrators are never held to a silence, even when an entry for them exists.
    if (roleIn(theme, userId) != "user")
        return 0;
    auto it = theme.mutedUntil.find(userId);
    if (it == theme.mutedUntil.end())
        return 0;
    // Expired entries stay in the map and read as 0 here; nothing needs to clear them on time.
    return std::max<std::int64_t>(0, it->second - nowMs());
}

// Sets a silence counted from now, replacing an earlier one even if that was longer. Zero or less
// lifts it. False only when the theme is unknown.
bool CommunityData::mute(std::int64_t themeId, std::int64_t userId, std::int64_t leftMs)
{
    std::scoped_lock lock(mutex());
    auto theme = themes.find(themeId);
    if (theme == themes.end())
        return false;
    // Ten years is as long as a silence gets: a longer one reads the same on every screen and
    // must not overflow the end time.
    constexpr std::int64_t kLongestSilenceMs = 10LL * 366 * 24 * 3600 * 1000;
    if (leftMs <= 0)
        theme->second.mutedUntil.erase(userId);
    else
        theme->second.mutedUntil[userId] = nowMs() + std::min(leftMs, kLongestSilenceMs);
    return true;
}

// Looks at the viewer's own blocks only, so blocking hides one way; a viewer without a record has
// blocked nobody.
bool CommunityData::isVisibleTo(std::int64_t viewer, std::int64_t author) const
{
    auto it = users.find(viewer);
    return it == users.end() || !it->second.blockedUsers.contains(author);
}

// Matches the exact stored path, so an address must be reduced with picturePath before it is
// compared.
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
    // Cut only when there is a scheme, so a relative "up/pic/a.png" stays whole. The 5 is the
    // length of "/pic/".
    if (auto at = path.find("/pic/"); at != std::string::npos && path.find("://") != std::string::npos)
        path = path.substr(at + 5);
    // Has to precede the prefix test below, which "/art/x.png" would otherwise fail.
    while (!path.empty() && path.front() == '/')
        path.erase(path.begin());
    // Refused rather than repaired: ".." anywhere, even inside a file name, and any query part.
    if (path.empty() || path.find("..") != std::string::npos || path.find('?') != std::string::npos || !isAcceptableText(path))
        return std::nullopt;
    if (!path.starts_with("art/") && !path.starts_with("up/"))
        return std::nullopt;
    return path;
}

// Expects a path from picturePath. The viewer matters only for uploads, which the picture store
// decides; other paths need only be art that exists.
bool CommunityData::mayNamePicture(const std::string& path, std::int64_t viewer) const
{
    if (path.starts_with("up/"))
        return m_community.mayNamePicture(path, viewer);
    return PictureArt::exists(path);
}

// Texts are counted in bytes, not characters: "abc" and "官方" add 3 and 6 to the flat cost. Each
// picture adds kPictureCost and the length of its path, not the size of its file.
std::size_t CommunityData::writeCost(std::initializer_list<std::string_view> texts, const std::vector<std::string>& pics)
{
    std::size_t cost = kRecordCost;
    for (std::string_view text : texts)
        cost += text.size();
    for (const std::string& pic : pics)
        cost += kPictureCost + pic.size();
    return cost;
}

// Only asks: nothing is charged, and no value means the write fits. The caller supplies the text
// for a full ledger; the other messages are the same for every kind of write.
std::optional<kit::Json> CommunityData::ledgerRefusal(std::int64_t user, const std::string& address, std::size_t cost, const Ledger::Item* item,
    const char* full) const
{
    auto refused = m_ledger.refusal(user, address, cost, item);
    if (!refused)
        return std::nullopt;
    switch (*refused) {
    case Ledger::Refusal::Full:
        return refusal(full);
    case Ledger::Refusal::UserFull:
        return refusal(kUserFull);
    case Ledger::Refusal::AddressFull:
        return refusal(kAddressFull);
    case Ledger::Refusal::NewcomersFull:
        return refusal(kNewcomersFull);
    case Ledger::Refusal::AddressPace:
        // Leaves the switch for the return below it, which also gives the function a result on
        // every path.
        break;
    }
    return refusal(kAddressTooFast);
}

// No value means the cost has been charged; a refusal charges nothing. The check and the charge
// are two ledger calls, so the lock must be held across both.
std::optional<kit::Json> CommunityData::charge(std::int64_t user, const std::string& address, std::size_t cost, const Ledger::Item* item,
    const char* full)
{
    auto refused = ledgerRefusal(user, address, cost, item, full);
    if (!refused)
        m_ledger.charge(user, address, cost, item);
    return refused;
}

// Removes a user's likes, memberships, silences, reports and application, while their posts and
// replies stay. Likes and memberships are found through the user's own record, not by searching
// all the content.
void CommunityData::dropUser(std::int64_t id)
{
    std::scoped_lock lock(mutex());
    applications.erase(id);
    using Limits = std::numeric_limits<std::int64_t>;
    // Reports are ordered by user id first, so one user's form a single run: for id 5 this removes
    // (5, 1) and (5, 9) and leaves (6, 1).
    reports.erase(reports.lower_bound({id, Limits::min()}), reports.upper_bound({id, Limits::max()}));
    for (auto& [themeId, theme] : themes)
        theme.mutedUntil.erase(id);
    if (auto user = users.find(id); user != users.end()) {
        for (auto [post, reply] : user->second.liked) {
            // A reply id of 0 marks a like of the post itself. Posts or replies that no longer
            // exist are passed over.
            if (reply != 0) {
                if (auto c = comments.find(reply); c != comments.end())
                    c->second.likes.erase(id);
            } else if (auto p = posts.find(post); p != posts.end()) {
                p->second.likes.erase(id);
            }
        }
        for (std::int64_t themeId : user->second.followedThemes) {
            if (auto theme = themes.find(themeId); theme != themes.end())
                std::erase(theme->second.members, id);
        }
        // Only now, since both loops above read through this record.
        users.erase(user);
    }
    m_ledger.creditAll(id);
}

// Accepts valid UTF-8 without control characters, except tab, line feed and carriage return.
bool isAcceptableText(std::string_view text)
{
    // The byte tests below rely on this: in valid UTF-8, C2 is always a lead byte and the byte
    // after it is at least 80, so only the upper bound 9F needs testing.
    if (!kit::isValidUtf8(text))
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F)
            return false;
        // U+0080..U+009F (the C1 controls) are C2 80..C2 9F in UTF-8.
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F)
            return false;
    }
    return true;
}

kit::Json unacceptableText()
{
    return refusal("内容含有无法识别的字符");
}

// Either a JSON object or a message naming the file; a file that parses to a list or a bare value
// counts as malformed.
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

// Reads a page cursor; text that is not wholly a number, such as "12x", gives 0, which pageAfter
// takes as the first page.
std::int64_t cursorParameter(const std::string& text)
{
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc() && end == text.data() + text.size())
        return value;
    // Numbers too large for a signed id but within 64 bits wrap to negative:
    // "18446744073709551615" becomes -1, for which pageAfter returns an empty page instead of
    // starting over.
    std::uint64_t unsignedValue = 0;
    auto [uend, uec] = std::from_chars(text.data(), text.data() + text.size(), unsignedValue);
    if (uec == std::errc() && uend == text.data() + text.size())
        return static_cast<std::int64_t>(unsignedValue);
    return 0;
}

// The cursor is the last id already shown. With 9, 7, 5, 3 and a page of 2, cursor 0 gives 9, 7
// and next cursor 7; cursor 7 gives 5, 3 and sets no next cursor. A negative cursor, or an id no
// longer in the list, gives an empty page.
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
    // Set only while entries remain, so a page that ends exactly at the list's end is the last.
    // The empty test protects back() when the page size is 0.
    if (end < ordered.size() && !page.ids.empty())
        page.nextCursor = page.ids.back();
    return page;
}

// The "rt" field carries the outcome, 1 here and 0 in refusal; both have the same two keys, so a
// client reads either alike.
kit::Json okReply()
{
    return {{"rt", 1}, {"message", ""}};
}

kit::Json refusal(const std::string& message)
{
    return {{"rt", 0}, {"message", message}};
}

} // namespace mirel::server
