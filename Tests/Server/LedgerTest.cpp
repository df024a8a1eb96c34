#include "Server/Community.h"
#include "Server/CommunityData.h"
#include "Server/Ledger.h"
#include "Server/PostService.h"
#include "Server/SampleIds.h"
#include "Server/ThemeService.h"
#include "Server/ThreadService.h"
#include "Support/ManualClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <tuple>

using namespace mirel::server;
using kit::Json;
namespace sample = mirel::server::sample;

// The promise: the server's memory stays within its documented bound whatever any number of users
// and addresses send. Every route that keeps something charges the ledger first (per user, per
// address, in total) and credits it when it goes; past a bound it refuses in the envelope and
// keeps nothing; what it accepted stays; and what a user added leaves with them.

namespace {

using ManualClock = mirel::test::ManualClock;

class LedgerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        community.setPaceClockForTesting(clock.clock());
        for (const auto& [id, post] : data.posts)
            posts.push_back(id);
        for (const auto& [id, comment] : data.comments)
            replies.push_back(id);
        // Themes a new user does not follow yet (a post in the big theme follows it).
        for (const auto& [id, theme] : data.themes) {
            if (!theme.official && id != sample::kBigTheme)
                themes.push_back(id);
        }
    }

    // One route that keeps something: the i-th distinct thing a user keeps through it, what
    // the ledger is to charge for it, and whether it is kept.
    struct Route {
        const char* name;
        std::function<Json(std::int64_t user, const std::string& address, int i)> write;
        std::function<std::size_t(int i)> cost;
        std::function<bool(std::int64_t user, int i, const Json& reply)> kept;
        bool replaces = false; // a user holds one: a later one takes the place of the earlier
        std::size_t firstAlso = 0; // charged beside the user's first accepted one (the follow a post makes)
    };
    static constexpr int kAttempts = 10;

    std::string text(int i) const { return "第" + std::to_string(i) + "条内容"; }
    std::string picture(int i) const { return "art/photo/" + std::to_string(1000 + i) + ".png"; }
    ThemeService::Application application(int i) const { return {"名字", "10000", "介绍", "主题" + std::to_string(i), "理由" + text(i)}; }
    std::int64_t themeOf(std::int64_t post) const { return data.posts.at(post).themeId; }

    std::vector<Route> routes()
    {
        return {
            {"a post", [&](std::int64_t u, const std::string& a, int i) { return PostService::addPost(data, u, a, sample::kBigTheme, "标题", text(i), "", 3); },
                [&](int i) { return CommunityData::writeCost({"标题", text(i)}, {}); },
                [&](std::int64_t, int i, const Json& r) { return data.posts.contains(r["id"]) && data.posts.at(r["id"]).content == text(i); }, false,
                CommunityData::kFollowCost},
            {"a reply", [&](std::int64_t u, const std::string& a, int i) { return PostService::addComment(data, u, a, sample::kLongDiscussion, std::nullopt, 0, "", text(i)); },
                [&](int i) { return CommunityData::writeCost({text(i)}, {}); },
                [&](std::int64_t, int i, const Json& r) { return data.comments.contains(r["id"]) && data.comments.at(r["id"]).content == text(i); }},
            {"a like of a post", [&](std::int64_t u, const std::string& a, int i) { return ThreadService::like(data, u, a, themeOf(posts[i]), posts[i], 0, false, true); },
                [](int) { return CommunityData::kLikeCost; },
                [&](std::int64_t u, int i, const Json&) { return data.posts.at(posts[i]).likes.contains(u); }},
            {"a like of a reply", [&](std::int64_t u, const std::string& a, int i) {
                 const CommentRecord& c = data.comments.at(replies[i]);
                 return ThreadService::like(data, u, a, themeOf(c.topicId), c.topicId, c.id, true, true);
             },
                [](int) { return CommunityData::kLikeCost; },
                [&](std::int64_t u, int i, const Json&) { return data.comments.at(replies[i]).likes.contains(u); }},
            {"a follow", [&](std::int64_t u, const std::string& a, int i) { return ThemeService::follow(data, u, a, themes[i]); },
                [](int) { return CommunityData::kFollowCost; },
                [&](std::int64_t u, int i, const Json&) {
                    const auto& members = data.themes.at(themes[i]).members;
                    return data.follows(u, themes[i]) && std::count(members.begin(), members.end(), u) == 1;
                }},
            {"a block of a user", [&](std::int64_t u, const std::string& a, int i) { return PostService::blockUser(data, u, a, std::to_string(sample::kBigThemeFounder + i)); },
                [](int) { return CommunityData::kBlockCost; },
                [&](std::int64_t u, int i, const Json&) { return !data.isVisibleTo(u, sample::kBigThemeFounder + i); }},
            {"a block of a picture", [&](std::int64_t u, const std::string& a, int i) { return PostService::blockPicture(data, u, a, picture(i)); },
                [&](int i) { return CommunityData::kBlockCost + picture(i).size(); },
                [&](std::int64_t u, int i, const Json&) { return data.isPictureBlocked(u, picture(i)); }},
            {"a report", [&](std::int64_t u, const std::string& a, int i) { return PostService::report(data, u, a, posts[i], "1", text(i)); },
                [&](int i) { return CommunityData::kReportCost + 1 + text(i).size(); },
                [&](std::int64_t u, int i, const Json&) { return data.reports.contains({u, posts[i]}) && data.reports.at({u, posts[i]}).examName == text(i); }},
            {"an application", [&](std::int64_t u, const std::string& a, int i) { return ThemeService::apply(data, u, a, application(i)); },
                [&](int i) {
                    auto x = application(i);
                    return CommunityData::kApplicationCost + x.name.size() + x.qq.size() + x.introduction.size() + x.subject.size() + x.reason.size();
                },
                [&](std::int64_t u, int i, const Json&) { return data.applications.contains(u) && data.applications.at(u).subject == application(i).subject; },
                true},
        };
    }

    // What the community holds beside posts and replies, summed: likes, member entries, blocks,
    // reports, applications, user records.
    std::tuple<std::size_t, std::size_t, std::size_t, std::size_t, std::size_t, std::size_t> holdings() const
    {
        std::size_t likes = 0, members = 0, blocks = 0;
        for (const auto& [id, post] : data.posts)
            likes += post.likes.size();
        for (const auto& [id, comment] : data.comments)
            likes += comment.likes.size();
        for (const auto& [id, theme] : data.themes)
            members += theme.members.size();
        for (const auto& [id, user] : data.users)
            blocks += user.blockedUsers.size() + user.blockedPictures.size() + user.liked.size();
        return {likes, members, blocks, data.reports.size(), data.applications.size(), data.users.size()};
    }

    ManualClock clock;
    Community community;
    CommunityData& data = community.board();
    std::vector<std::int64_t> posts, replies, themes;
};

// Each route flooded alone, then all of them at once, from 60 users behind 13 addresses, in
// several orders: the ledger's total never passes its bound and is reached; it is exactly what the
// accepted things cost; every refusal is in the envelope with a message and keeps nothing; all
// that was accepted is still there; and when the users go, every charge and every trace of them
// goes too.
TEST_F(LedgerTest, EveryRouteThatKeepsSomethingIsChargedBoundedAndLeavesWithItsUser)
{
    ASSERT_GE(posts.size(), static_cast<std::size_t>(kAttempts));
    ASSERT_GE(themes.size(), static_cast<std::size_t>(kAttempts));
    const std::vector<Route> all = routes();
    const std::set<std::string> refusals {CommunityData::kFull, CommunityData::kKeptFull, CommunityData::kUserFull, CommunityData::kAddressFull,
        CommunityData::kAddressTooFast, PostService::kTooFast};
    std::vector<std::vector<const Route*>> floods;
    for (const Route& route : all)
        floods.push_back({&route});
    floods.push_back({});
    for (const Route& route : all)
        floods.back().push_back(&route);

    int seed = 0;
    for (const auto& flood : floods) {
        SCOPED_TRACE(flood.size() == 1 ? flood[0]->name : "every route at once");
        // Bounds of a few things each: a user holds 3, an address 8, all of them 30. Half the
        // users are behind one address (an office), one is alone at its own, the rest share 11.
        std::size_t unit = 0;
        for (const Route* route : flood)
            unit = std::max(unit, route->cost(kAttempts - 1));
        Ledger::Bounds bounds {30 * unit, 3 * unit, 8 * unit, static_cast<int>(8 * unit), 0.1 / static_cast<double>(unit)};
        auto addressOf = [&](int u) { return "10.1." + std::to_string(seed) + "." + std::to_string(u < 30 ? 0 : u == 59 ? 12 : 1 + u % 11); };
        data.ledger().setBounds(bounds);
        const auto before = holdings();
        const std::size_t chargedBefore = data.ledger().total();
        ASSERT_EQ(chargedBefore, 0u);

        std::vector<std::int64_t> users;
        for (int u = 0; u < 60; ++u)
            users.push_back(community.userForTicket(community.signIn("flood-" + std::to_string(seed) + "-" + std::to_string(u)))->id);
        struct Attempt {
            int user, i;
            const Route* route;
        };
        std::vector<Attempt> attempts;
        for (int u = 0; u < 60; ++u) {
            for (int i = 0; i < kAttempts; ++i)
                attempts.push_back({u, i, flood[static_cast<std::size_t>(u + i) % flood.size()]});
        }
        std::shuffle(attempts.begin(), attempts.end(), std::mt19937(static_cast<unsigned>(++seed)));

        std::size_t expected = 0, accepted = 0;
        std::set<std::string> seen;
        std::set<std::pair<int, const Route*>> acceptedOnce;
        std::map<std::pair<int, const Route*>, std::pair<int, Json>> held; // the last accepted, for a route that replaces
        std::vector<std::tuple<int, int, const Route*, Json>> kept;
        for (const Attempt& a : attempts) {
            clock.advance(10);
            const std::string address = addressOf(a.user);
            Json reply = a.route->write(users[a.user], address, a.i);
            ASSERT_LE(data.ledger().total(), bounds.total);
            ASSERT_LE(data.ledger().ofUser(users[a.user]), bounds.userShare);
            ASSERT_LE(data.ledger().ofAddress(address), bounds.addressShare);
            if (reply["rt"] != 1) {
                ASSERT_EQ(reply["rt"], 0) << reply.dump();
                ASSERT_TRUE(refusals.contains(reply.value("message", ""))) << a.route->name << ": " << reply.dump();
                seen.insert(reply.value("message", ""));
                continue;
            }
            ++accepted;
            if (a.route->replaces) {
                auto [last, entry] = held.try_emplace({a.user, a.route}, a.i, reply);
                if (!entry)
                    expected -= a.route->cost(last->second.first);
                last->second = {a.i, reply};
            } else {
                kept.emplace_back(a.user, a.i, a.route, reply);
            }
            expected += a.route->cost(a.i);
            if (acceptedOnce.insert({a.user, a.route}).second)
                expected += a.route->firstAlso;
        }
        EXPECT_GT(accepted, 0u);
        EXPECT_TRUE(seen.contains(CommunityData::kAddressFull)) << "the office's share was reached";
        EXPECT_EQ(data.ledger().total(), expected) << "each accepted thing was charged what it costs, and nothing else";
        EXPECT_GT(data.ledger().total() + 2 * unit, bounds.total) << "the bound is reached, not refused short of it";
        for (const auto& [u, i, route, reply] : kept)
            ASSERT_TRUE(route->kept(users[u], i, reply)) << route->name << " " << i;
        for (const auto& [key, last] : held)
            ASSERT_TRUE(key.second->kept(users[key.first], last.first, last.second)) << key.second->name;

        // The users go, and everything they added goes with them. (What they wrote stays: its
        // writers are never dropped, so it is not this test's to count.)
        for (std::int64_t user : users)
            data.dropUser(user);
        EXPECT_EQ(data.ledger().total(), 0u);
        EXPECT_EQ(data.ledger().ofAddress("10.1." + std::to_string(seed) + ".0"), 0u);
        EXPECT_EQ(holdings(), before);
    }
}

// A post follows its theme for its writer. That follow is kept as one asked for is, so it is
// charged with the post (and refused with it, keeping nothing, when it does not fit) and the
// unfollow credits exactly it: never a charge of something else the writer still keeps.
TEST_F(LedgerTest, TheFollowAPostMakesIsChargedWithItAndCreditedOnce)
{
    const std::size_t post = CommunityData::writeCost({"标题", text(0)}, {});
    const std::size_t follow = CommunityData::kFollowCost;
    auto write = [&](std::int64_t user) { return PostService::addPost(data, user, "10.2.0.1", sample::kBigTheme, "标题", text(0), "", 3); };
    struct Case {
        std::size_t userShare;
        bool kept;
    } cases[] = {{post + follow, true}, {post + follow - 1, false}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.userShare);
        const std::int64_t user = community.userForTicket(community.signIn("writer-" + std::to_string(++n)))->id;
        Ledger::Bounds bounds = Ledger::kBounds;
        bounds.userShare = c.userShare;
        data.ledger().setBounds(bounds);
        const std::size_t postsBefore = data.posts.size();
        ASSERT_FALSE(data.follows(user, sample::kBigTheme));
        Json reply = write(user);
        EXPECT_EQ(reply["rt"], c.kept ? 1 : 0) << reply.dump();
        EXPECT_EQ(data.follows(user, sample::kBigTheme), c.kept);
        EXPECT_EQ(data.posts.size(), postsBefore + (c.kept ? 1 : 0));
        EXPECT_EQ(data.ledger().ofUser(user), c.kept ? post + follow : 0);
        if (!c.kept)
            continue;
        data.ledger().setBounds(Ledger::kBounds);
        ASSERT_EQ(ThemeService::unfollow(data, user, sample::kBigTheme)["rt"], 1);
        EXPECT_EQ(data.ledger().ofUser(user), post) << "the post still kept stays charged";
        clock.advance(2000);
        ASSERT_EQ(write(user)["rt"], 1);
        clock.advance(2000);
        ASSERT_EQ(write(user)["rt"], 1);
        EXPECT_EQ(data.ledger().ofUser(user), 3 * post + follow) << "a follow made again, once";
        data.dropUser(user);
    }
    EXPECT_EQ(data.ledger().total(), 0u);
}

// A picture has one name: other spellings of a drawn picture's seed name no picture, and the
// picture's address folds onto its path, so blocking one picture in every spelling keeps (and
// charges) it once.
TEST_F(LedgerTest, APictureIsKeptUnderOneSpellingOnly)
{
    const std::int64_t user = community.userForTicket(community.signIn("device-of-a-blocker"))->id;
    community.setPictureBase("http://127.0.0.1:1/pic/");
    struct Case {
        const char* address;
        bool names;
    } cases[] = {
        {"art/photo/7.png", true}, {"/art/photo/7.png", true}, {"http://127.0.0.1:1/pic/art/photo/7.png", true},
        {"art/photo/07.png", false}, {"art/photo/007.png", false}, {"art/photo/+7.png", false}, {"art/photo/7.0.png", false},
    };
    for (const Case& c : cases) {
        Json reply = PostService::blockPicture(data, user, "10.0.0.1", c.address);
        EXPECT_EQ(reply["rt"], c.names ? 1 : 0) << c.address;
    }
    EXPECT_EQ(data.users.at(user).blockedPictures, std::set<std::string> {"art/photo/7.png"});
    EXPECT_EQ(data.ledger().ofUser(user), CommunityData::kBlockCost + std::string("art/photo/7.png").size());
}

// The ledger's bounds, each from both sides: what fits exactly is charged, a byte more is refused
// as what it passes (the total first, then the user's share, the address's, the address's pace),
// and a refusal charges nothing; credits give room back, and a user who goes gives all of theirs.
TEST(LedgerBoundsTest, EachBoundTakesWhatFitsAndRefusesAByteMore)
{
    ManualClock clock;
    Ledger ledger;
    ledger.setClock(clock.clock());
    ledger.setBounds({1000, 400, 600, 500, 0.01}); // the pace: 500 bytes at once, then 100 a second
    using R = Ledger::Refusal;
    struct Step {
        const char* what;
        std::int64_t user;
        const char* address;
        std::size_t bytes;
        std::optional<R> refused;
        std::int64_t waitMs = 0; // before the step
    } steps[] = {
        {"a user's share, exactly", 1, "a", 400, std::nullopt},
        {"a byte past it", 1, "b", 1, R::UserFull},
        {"the address's pace, exactly what is left of it", 2, "a", 100, std::nullopt},
        {"a byte past the pace", 3, "a", 1, R::AddressPace},
        {"the pace back with time, and the address's share, exactly", 3, "a", 100, std::nullopt, 1000},
        {"a byte past the address's share", 4, "a", 1, R::AddressFull, 5000},
        {"another address, to the total", 4, "c", 400, std::nullopt},
        {"a byte past the total, before any share", 5, "d", 1, R::Full},
    };
    for (const Step& step : steps) {
        clock.advance(step.waitMs);
        const std::size_t before = ledger.total();
        EXPECT_EQ(ledger.take(step.user, step.address, step.bytes), step.refused) << step.what;
        EXPECT_EQ(ledger.total(), before + (step.refused ? 0 : step.bytes)) << step.what;
    }
    EXPECT_EQ(ledger.total(), 1000u);
    EXPECT_EQ(ledger.ofAddress("a"), 600u);
    // Credits: a user's own, then everything of a user who goes.
    ledger.credit(1, 150);
    EXPECT_EQ(ledger.ofUser(1), 250u);
    EXPECT_EQ(ledger.take(5, "d", 150), std::nullopt) << "what was credited is room again";
    ledger.credit(5, 1'000'000);
    EXPECT_EQ(ledger.ofUser(5), 0u) << "a credit never takes more than was charged";
    ledger.creditAll(3);
    EXPECT_EQ(ledger.ofUser(3), 0u);
    EXPECT_EQ(ledger.ofAddress("a"), 250u + 100u);
    for (std::int64_t user : {1, 2, 4})
        ledger.creditAll(user);
    EXPECT_EQ(ledger.total(), 0u);
    EXPECT_EQ(ledger.ofAddress("a"), 0u);
    EXPECT_EQ(ledger.ofAddress("c"), 0u);
}

} // namespace
