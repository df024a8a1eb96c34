#pragma once

#include "Kit/Core/Json.h"
#include "Server/Ledger.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace mirel::server {

class Community;

// What the community keeps of a user beside the record (name, avatar) that Community holds.
struct UserRecord {
    std::int64_t id = 0;
    std::set<std::int64_t> followedThemes;
    std::set<std::int64_t> blockedUsers;
    std::set<std::string> blockedPictures;
    // What the user likes: (post, reply), the reply 0 for the post itself, so that their likes
    // go with them.
    std::set<std::pair<std::int64_t, std::int64_t>> liked;
};

struct CommentRecord {
    std::int64_t id = 0;
    std::int64_t topicId = 0;
    std::int64_t author = 0;
    std::int64_t responseId = 0;
    std::string content;
    std::vector<std::string> pics;
    std::int64_t time = 0;
    std::set<std::int64_t> likes;
};

struct PostRecord {
    std::int64_t id = 0;
    std::int64_t themeId = 0;
    std::int64_t author = 0;
    int kind = 1;          // 1 picture duel, 2 request for pictures, 3 discussion
    std::string title;
    std::string content;
    std::vector<std::string> pics;
    std::int64_t time = 0;
    bool fine = false;
    bool top = false;
    std::set<std::int64_t> likes;
    std::vector<std::int64_t> comments;   // in posting order
};

struct ThemeRecord {
    std::int64_t id = 0;
    std::string title;
    std::string info;
    std::string cover;
    std::string desc;
    std::string rules;
    bool official = false;
    int type = 0;
    std::int64_t founder = 0;
    std::vector<std::int64_t> admins;
    std::vector<std::int64_t> members;
    std::int64_t newEmotionNum = 0;
    // Members silenced in this theme, by user id: when the silence ends (ms since 1970).
    std::map<std::int64_t, std::int64_t> mutedUntil;
};

struct PictureRecord {
    std::int64_t id = 0;
    std::string url;
    std::int64_t themeId = 0;
    std::int64_t time = 0;
};

struct AnnouncementRecord {
    std::int64_t id = 0;
    std::string title;
    std::int64_t author = 0;
    std::string content;
    std::vector<std::string> pics;
    std::int64_t time = 0;
};

struct ApplicationRecord {
    std::string name, qq, introduction, subject, reason;
    int status = 2;       // 0 passed, 1 refused, 2 waiting
    std::string rej;
    int checks = 0;       // status checks answered so far
};

struct ReportRecord {
    std::string examId;
    std::string examName;
};

// The sample server's community content: themes, posts with their replies, pictures, pinned
// announcements, activities, likes, follows, blocks, reports and applications. It is seeded
// from Server/Fixtures/community.json and lives in memory beside Community, which keeps the
// users' records (the seeded users are added there), their tickets and the stored pictures
// (uploads among them). Handlers run on the server's worker threads and hold mutex() (the
// Community's) while they read or change it.
class CommunityData {
public:
    explicit CommunityData(Community& community);
    // Reads the seed file; on failure the community stays empty and the error says why.
    std::expected<void, std::string> load(const std::filesystem::path& fixtureFile);
    // The folder of the seed files: MIREL_FIXTURES, else the source tree's Server/Fixtures.
    static std::filesystem::path fixturesFolder();

    std::recursive_mutex& mutex() const;
    Community& community() const { return m_community; }

    std::map<std::int64_t, UserRecord> users;
    std::map<std::int64_t, ThemeRecord> themes;
    std::map<std::int64_t, PostRecord> posts;
    std::map<std::int64_t, CommentRecord> comments;
    std::map<std::int64_t, PictureRecord> pictures;
    std::map<std::int64_t, AnnouncementRecord> announcements;
    std::vector<std::int64_t> sticky;            // announcement ids pinned on the square
    kit::Json activities = kit::Json::array();   // activity entries shown among the posts
    std::map<std::int64_t, ApplicationRecord> applications; // by applicant: one each
    std::map<std::pair<std::int64_t, std::int64_t>, ReportRecord> reports; // by (reporter, post)

    // A user the community has not seen before (a device that just signed in) starts out
    // following the official themes.
    UserRecord& ensureUser(std::int64_t id);
    // Whether a user follows a theme; one the community has not seen yet follows what it would
    // start out with. Makes no record.
    bool follows(std::int64_t userId, std::int64_t themeId) const;
    // A new id above every id in use: 64-bit, above 2^53 like the seeded ones.
    std::int64_t nextId();

    // Everything a user adds is charged to the ledger before it is kept, and credited when it
    // goes: a post or a reply its texts' bytes and a fixed cost per record and per picture it
    // names (about what each costs in memory with its wall entry); a like, a follow, a block, a
    // report or an application what its records cost. The seed's are not counted.
    Ledger& ledger() { return m_ledger; }
    const Ledger& ledger() const { return m_ledger; }
    // What can go before its user does also pays for the ledger's note of its charge.
    static constexpr std::size_t kRecordCost = 512;
    static constexpr std::size_t kPictureCost = 256;
    static constexpr std::size_t kLikeCost = 96 + Ledger::kNoteCost;   // a node in the liked set and in the user's own
    static constexpr std::size_t kFollowCost = 96 + Ledger::kNoteCost; // a node in the user's follows and a member entry
    static constexpr std::size_t kBlockCost = 96 + Ledger::kNoteCost;  // a node in a block set
    static constexpr std::size_t kReportCost = 192 + Ledger::kNoteCost; // a report's node and its two texts' headers
    static constexpr std::size_t kApplicationCost = 320 + Ledger::kNoteCost; // an application's node and its five texts' headers
    // A block of a picture: its path is kept in the block set and in the note.
    static std::size_t pictureBlockCost(const std::string& path) { return kBlockCost + 2 * path.size(); }
    // What a post or a reply is told past the total; other things are told kKeptFull.
    static constexpr const char* kFull = "社区的帖子和回复已满，暂时不能发表";
    static constexpr const char* kKeptFull = "社区保存的内容已满，暂时不能保存";
    static constexpr const char* kUserFull = "你保存的内容太多了，暂时不能再保存";
    static constexpr const char* kAddressFull = "这个网络保存的内容太多了，暂时不能再保存";
    static constexpr const char* kAddressTooFast = "这个网络发得太快了，请稍后再试";
    // What an address first seen just now is told when such addresses together added their part.
    static constexpr const char* kNewcomersFull = "新来的网络保存的内容太多了，请稍后再试";
    static std::size_t writeCost(std::initializer_list<std::string_view> texts, const std::vector<std::string>& pics);
    // What a user adding `cost` more from `address` is told, when the ledger refuses it (a post
    // or a reply is told `full` past the total); nothing when it may be kept. It charges nothing.
    // Paying for `item` (Ledger::refusal), what it was charged before comes off first.
    std::optional<kit::Json> ledgerRefusal(std::int64_t user, const std::string& address, std::size_t cost, const Ledger::Item* item = nullptr,
        const char* full = kKeptFull) const;
    // ledgerRefusal(), and the charge (for `item`, when given) when there is none.
    std::optional<kit::Json> charge(std::int64_t user, const std::string& address, std::size_t cost, const Ledger::Item* item = nullptr,
        const char* full = kKeptFull);
    // Removes what a user who went had added (likes, follows and member entries, blocks,
    // reports, their application, their record) and credits all of it. Their posts and replies
    // stay, and stay counted in the ledger's total.
    void dropUser(std::int64_t id);
    // Puts a posted picture on its theme's wall and in the newest-pictures feed, once: false when
    // the theme's wall already shows that picture.
    bool addToWall(std::int64_t themeId, const std::string& url);
    std::int64_t nowMs() const;

    // The shapes the replies use.
    kit::Json userInfo(std::int64_t userId) const;                 // {"id", "name", "avatar"}
    std::string roleIn(const ThemeRecord& theme, std::int64_t userId) const; // "founder", "assist", "user"
    // How long a user stays silenced in a theme, in milliseconds; 0 when not silenced (or the
    // silence is over). The founder and the administrators are never silenced.
    std::int64_t muteLeft(const ThemeRecord& theme, std::int64_t userId) const;
    // Silences a user in a theme for `leftMs` from now; 0 or less lifts the silence. False when
    // the theme does not exist.
    bool mute(std::int64_t themeId, std::int64_t userId, std::int64_t leftMs);
    bool isVisibleTo(std::int64_t viewer, std::int64_t author) const;
    bool isPictureBlocked(std::int64_t viewer, const std::string& path) const;
    std::vector<std::string> visiblePictures(std::int64_t viewer, const std::vector<std::string>& pics) const;
    // Turns a picture address the app sends back (a path, or a full address on our picture host)
    // into the stored path; nullopt for something that is not one of our pictures.
    std::optional<std::string> picturePath(const std::string& address) const;
    // Whether `viewer` may name the picture at `path` in a post, a reply, an avatar or a block:
    // the seed's pictures, posted ones and the viewer's own uploads (Community::mayNamePicture).
    bool mayNamePicture(const std::string& path, std::int64_t viewer) const;

private:
    Community& m_community;
    std::int64_t m_lastId = 0;
    Ledger m_ledger;
    std::set<std::pair<std::int64_t, std::string>> m_onWall; // (theme, picture) of every entry in pictures
};

// A seed file's dictionary, or why it cannot be used (unreadable, or not a JSON dictionary).
std::expected<kit::Json, std::string> readFixture(const std::filesystem::path& file);

// Paging by a cursor: "last_id" as the app sends it (absent, signed, or a negative cursor
// written as an unsigned number). Absent or unreadable gives 0.
std::int64_t cursorParameter(const std::string& text);

// One page of ids: the ids after `cursor` in `ordered` (from the start when the cursor is 0),
// at most `pageSize`. `nextCursor` is the page's last id when more follow, else -1.
struct Page {
    std::vector<std::int64_t> ids;
    std::int64_t nextCursor = -1;
};
Page pageAfter(const std::vector<std::int64_t>& ordered, std::int64_t cursor, std::size_t pageSize);

kit::Json okReply();
kit::Json refusal(const std::string& message);

// The one rule for text a user writes (names, titles, posts, replies, applications, reports,
// device ids, searches): UTF-8, without NUL, control characters (C0 other than tab and line
// breaks, DEL, C1) that a JSON reply or a screen would carry into every later view of it.
bool isAcceptableText(std::string_view text);
// The refusal for text that breaks that rule.
kit::Json unacceptableText();

} // namespace mirel::server
