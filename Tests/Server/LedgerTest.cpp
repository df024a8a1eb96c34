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
#include <limits>
#include <map>
#include <memory>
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
        bool stays = false; // kept for good, also when its writer goes (a post, a reply)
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
                CommunityData::kFollowCost, true},
            {"a reply", [&](std::int64_t u, const std::string& a, int i) { return PostService::addComment(data, u, a, sample::kLongDiscussion, std::nullopt, 0, "", text(i)); },
                [&](int i) { return CommunityData::writeCost({text(i)}, {}); },
                [&](std::int64_t, int i, const Json& r) { return data.comments.contains(r["id"]) && data.comments.at(r["id"]).content == text(i); }, false, 0,
                true},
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
                [&](int i) { return CommunityData::pictureBlockCost(picture(i)); },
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
        // What earlier floods wrote stays in the total: this flood's room comes on top of it.
        const std::size_t chargedBefore = data.ledger().total();
        Ledger::Bounds bounds {chargedBefore + 30 * unit, 3 * unit, 8 * unit, static_cast<int>(8 * unit), 0.1 / static_cast<double>(unit)};
        auto addressOf = [&](int u) { return "10.1." + std::to_string(seed) + "." + std::to_string(u < 30 ? 0 : u == 59 ? 12 : 1 + u % 11); };
        data.ledger().setBounds(bounds);
        const auto before = holdings();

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

        std::size_t expected = chargedBefore, accepted = 0, stays = 0, staysAtOffice = 0;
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
                if (a.route->stays) {
                    stays += a.route->cost(a.i);
                    staysAtOffice += address == addressOf(0) ? a.route->cost(a.i) : 0;
                }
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

        // The users go, and everything they added goes with them, but what they wrote: their
        // posts and replies stay, and stay charged.
        for (std::int64_t user : users)
            data.dropUser(user);
        EXPECT_EQ(data.ledger().total(), chargedBefore + stays);
        EXPECT_EQ(data.ledger().ofAddress(addressOf(0)), staysAtOffice) << "the office's day counts what it wrote, and nothing else";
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
        // The posts stay, charged, with the ledger's record of their address.
        EXPECT_EQ(data.ledger().total(), 3 * post + Ledger::kBounds.addressCost);
    }
}

// Every charge has its credit, exactly once, to the user and the address it was charged to. Many
// users (three of them the seed's, with likes and follows the seed gave them for free) write
// through every route that keeps something, from addresses they move between, in a seeded random
// order: likes and unlikes, follows and unfollows, blocks, reports and applications said again,
// posts (in themes they follow or not) and replies, and users who go. After every step the
// ledger's total, each user's account and each address's are what a recount of what is kept says
// they are; when everyone has gone, nothing is charged anywhere.
TEST_F(LedgerTest, EveryChargeIsCreditedOnceToWhomAndWhereItWasCharged)
{
    // What the community keeps for each user, recounted from its records: what each thing costs,
    // and what it says (a report or an application said again is the same thing, said anew).
    struct Held {
        std::size_t bytes;
        std::string says;
        bool operator==(const Held&) const = default;
    };
    using Key = std::pair<std::int64_t, std::string>;
    // (Only the users below ever add anything: the rest of the seed is left out of the count.)
    auto recount = [](const CommunityData& of, const std::vector<std::int64_t>& users) {
        const std::set<std::int64_t> counted(users.begin(), users.end());
        std::map<Key, Held> out;
        auto add = [&](std::int64_t user, std::string what, std::size_t bytes, std::string says = {}) {
            if (counted.contains(user))
                out[{user, std::move(what)}] = {bytes, std::move(says)};
        };
        for (const auto& [id, post] : of.posts) {
            if (counted.contains(post.author))
                add(post.author, "post " + std::to_string(id), CommunityData::writeCost({post.title, post.content}, post.pics));
            for (std::int64_t u : post.likes) {
                if (counted.contains(u))
                    add(u, "like " + std::to_string(id), CommunityData::kLikeCost);
            }
        }
        for (const auto& [id, c] : of.comments) {
            if (counted.contains(c.author))
                add(c.author, "reply " + std::to_string(id), CommunityData::writeCost({c.content}, c.pics));
            for (std::int64_t u : c.likes) {
                if (counted.contains(u))
                    add(u, "like " + std::to_string(c.topicId) + "/" + std::to_string(id), CommunityData::kLikeCost);
            }
        }
        for (std::int64_t u : counted) {
            auto user = of.users.find(u);
            if (user == of.users.end())
                continue;
            for (std::int64_t t : user->second.followedThemes) {
                if (!of.themes.at(t).official)
                    add(u, "follow " + std::to_string(t), CommunityData::kFollowCost);
            }
            for (std::int64_t b : user->second.blockedUsers)
                add(u, "block " + std::to_string(b), CommunityData::kBlockCost);
            for (const std::string& p : user->second.blockedPictures)
                add(u, "block " + p, CommunityData::pictureBlockCost(p));
        }
        for (const auto& [key, r] : of.reports)
            add(key.first, "report " + std::to_string(key.second), CommunityData::kReportCost + r.examId.size() + r.examName.size(), r.examId + r.examName);
        for (const auto& [u, a] : of.applications) {
            add(u, "application", CommunityData::kApplicationCost + a.name.size() + a.qq.size() + a.introduction.size() + a.subject.size() + a.reason.size(),
                a.name + a.qq + a.introduction + a.subject + a.reason);
        }
        return out;
    };
    // Seed users whose seeded likes of the posts below, and follows, were never charged.
    std::vector<std::int64_t> targets(posts.begin(), posts.begin() + 8);
    std::map<std::int64_t, int> seededLikes;
    for (std::int64_t p : targets) {
        for (std::int64_t u : data.posts.at(p).likes) {
            if (u != sample::kBigThemeFounder)
                ++seededLikes[u];
        }
    }
    ASSERT_FALSE(seededLikes.empty());
    std::vector<std::int64_t> seedUsers {sample::kBigThemeMember, sample::kBigThemeMutedMember};
    seedUsers.push_back(std::max_element(seededLikes.begin(), seededLikes.end(), [](auto& a, auto& b) { return a.second < b.second; })->first);
    std::vector<std::int64_t> targetReplies;
    for (std::int64_t p : {sample::kLongDiscussion, targets[0]}) {
        for (std::size_t i = 0; i < 3 && i < data.posts.at(p).comments.size(); ++i)
            targetReplies.push_back(data.posts.at(p).comments[i]);
    }
    std::vector<std::int64_t> followable {sample::kOfficialTheme};
    for (const auto& [id, theme] : data.themes) {
        if (!theme.official && theme.founder != seedUsers[0] && followable.size() < 6)
            followable.push_back(id);
    }
    const std::vector<std::string> addresses {"10.9.0.1", "10.9.0.2", "172.16.0.3", "192.168.1.4"};
    int accepted = 0;
    std::map<std::string, int> refused;

    for (unsigned seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // A community of its own each time, as seeded.
        auto fresh = std::make_unique<Community>();
        fresh->setPaceClockForTesting(clock.clock());
        CommunityData& board = fresh->board();
        std::mt19937 random(seed);
        auto pick = [&](const auto& from) { return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)]; };
        auto some = [&](int most) { return std::string(std::uniform_int_distribution<std::size_t>(1, static_cast<std::size_t>(most))(random), 'x'); };
        // Bounds a few things each, so every refusal is met along the way too.
        board.ledger().setBounds({40 * 1024, 4 * 1024, 12 * 1024, 16 * 1024, 1.0 / 1024});
        std::vector<std::int64_t> users = seedUsers, everyone = seedUsers; // everyone: the dropped too
        std::map<Key, Held> seeded = recount(board, users);
        std::set<std::int64_t> writers;
        int devices = 0;
        auto newUser = [&] { return fresh->userForTicket(fresh->signIn("mover-" + std::to_string(seed) + "-" + std::to_string(++devices)))->id; };
        for (int i = 0; i < 12; ++i)
            everyone.push_back(users.emplace_back(newUser()));
        std::map<Key, std::string> chargedAt; // where each thing kept was last charged
        std::map<Key, Held> before = recount(board, everyone);
        for (int step = 0; step < 200; ++step) {
            clock.advance(1600);
            const std::size_t who = std::uniform_int_distribution<std::size_t>(0, users.size() - 1)(random);
            const std::int64_t u = users[who];
            const std::string address = pick(addresses);
            const std::int64_t post = pick(targets), reply = pick(targetReplies), theme = pick(followable);
            const bool yes = random() % 3 != 0;
            std::optional<std::string> replaced; // the key of what an accepted step says anew
            Json r;
            std::string what;
            switch (random() % 11) {
            case 0:
                what = "a like of a post";
                r = ThreadService::like(board, u, address, themeOf(post), post, 0, false, yes);
                break;
            case 1: {
                what = "a like of a reply";
                const std::int64_t topic = board.comments.at(reply).topicId;
                r = ThreadService::like(board, u, address, themeOf(topic), topic, reply, true, yes);
                break;
            }
            case 2:
                what = "a follow";
                r = yes ? ThemeService::follow(board, u, address, theme) : ThemeService::unfollow(board, u, theme);
                break;
            case 3:
                what = "a block of a user";
                r = PostService::blockUser(board, u, address, std::to_string(pick(seedUsers)));
                break;
            case 4:
                what = "a block of a picture";
                r = PostService::blockPicture(board, u, address, picture(static_cast<int>(random() % 3)));
                break;
            case 5:
                what = "a report";
                r = PostService::report(board, u, address, post, "1", some(40));
                replaced = "report " + std::to_string(post);
                break;
            case 6:
                what = "an application";
                r = ThemeService::apply(board, u, address, {"名字", "10000", some(300), "主题" + some(3), "理由" + text(step)});
                replaced = "application";
                break;
            case 7:
                what = "a post";
                r = PostService::addPost(board, u, address, yes ? sample::kCrowdTheme : pick(followable), "标题", some(200), yes ? picture(1) : "", 3);
                break;
            case 8:
                what = "a reply";
                r = PostService::addComment(board, u, address, post, std::nullopt, 0, random() % 2 ? picture(2) : "", some(200));
                break;
            case 9:
                what = "a user who goes";
                // Writers stay for good; anyone else may be made room for.
                if (who < seedUsers.size() || writers.contains(u))
                    continue;
                board.dropUser(u);
                everyone.push_back(users[who] = newUser());
                break;
            default:
                what = "a like taken back";
                r = ThreadService::like(board, u, address, themeOf(post), post, 0, false, false);
                break;
            }
            SCOPED_TRACE("step " + std::to_string(step) + ": " + what + " by " + std::to_string(u) + " from " + address + ": " + r.dump());
            if (r.is_object() && r["rt"] == 1 && (what == "a post" || what == "a reply"))
                writers.insert(u);
            if (r.is_object())
                ++(r["rt"] == 1 ? accepted : refused[r.value("message", "")]);
            const std::map<Key, Held> now = recount(board, everyone);
            // A seed's thing once gone is gone; if it comes again, it is charged.
            std::erase_if(seeded, [&](const auto& entry) { return !now.contains(entry.first) || now.at(entry.first) != entry.second; });
            std::map<Key, std::string> kept;
            for (const auto& [key, held] : now) {
                if (seeded.contains(key))
                    continue;
                auto was = before.find(key);
                const bool anew = was == before.end() || was->second != held || (replaced && r["rt"] == 1 && key == Key {u, *replaced});
                kept[key] = anew ? address : chargedAt.at(key);
            }
            chargedAt = kept;
            before = now;
            std::map<std::int64_t, std::size_t> ofUser;
            std::map<std::string, std::size_t> ofAddress;
            std::size_t total = 0;
            for (const auto& [key, at] : chargedAt) {
                ofUser[key.first] += now.at(key).bytes;
                ofAddress[at] += now.at(key).bytes;
                total += now.at(key).bytes;
            }
            ASSERT_EQ(board.ledger().total(), total);
            for (std::int64_t user : users)
                ASSERT_EQ(board.ledger().ofUser(user), ofUser[user]) << user;
            for (const std::string& a : addresses)
                ASSERT_EQ(board.ledger().ofAddress(a), ofAddress[a]) << a;
        }
        // Everyone goes: what they wrote stays, charged where it was; nothing else is.
        for (std::int64_t user : users)
            board.dropUser(user);
        std::size_t written = 0;
        std::map<std::string, std::size_t> writtenAt;
        for (const auto& [key, held] : recount(board, everyone)) {
            if (seeded.contains(key))
                continue;
            ASSERT_TRUE(key.second.starts_with("post ") || key.second.starts_with("reply ")) << key.second;
            written += held.bytes;
            writtenAt[chargedAt.at(key)] += held.bytes;
        }
        EXPECT_EQ(board.ledger().total(), written);
        for (const std::string& a : addresses)
            EXPECT_EQ(board.ledger().ofAddress(a), writtenAt[a]) << a;
    }
    // Both sides of the bounds were met.
    EXPECT_GT(accepted, 200);
    for (const char* bound : {CommunityData::kKeptFull, CommunityData::kUserFull, CommunityData::kAddressFull})
        EXPECT_GT(refused[bound], 0) << bound;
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
    EXPECT_EQ(data.ledger().ofUser(user), CommunityData::pictureBlockCost("art/photo/7.png"));
}

// The ledger's bounds, each from both sides: what fits exactly is charged, a byte more is refused
// as what it passes (the total first, then the user's share, the address's, the address's pace),
// and a refusal charges nothing; credits give room back, where it was taken, once, and a user who
// goes gives all of theirs.
TEST(LedgerBoundsTest, EachBoundTakesWhatFitsAndRefusesAByteMore)
{
    ManualClock clock;
    Ledger ledger;
    ledger.setClock(clock.clock());
    ledger.setBounds({1000, 400, 600, 500, 0.01}); // the pace: 500 bytes at once, then 100 a second
    using R = Ledger::Refusal;
    using Item = Ledger::Item;
    struct Step {
        const char* what;
        std::int64_t user;
        const char* address;
        std::size_t bytes;
        std::optional<R> refused;
        std::int64_t waitMs = 0; // before the step
        std::optional<Item> item = std::nullopt;
    } steps[] = {
        {"a user's share, exactly", 1, "a", 250, std::nullopt},
        {"with a like from another address", 1, "b", 150, std::nullopt, 0, Item::like(7, 0)},
        {"a byte past it", 1, "b", 1, R::UserFull},
        {"the address's pace, exactly what is left of it", 2, "a", 250, std::nullopt},
        {"a byte past the pace", 3, "a", 1, R::AddressPace},
        {"the pace back with time, and the address's share, exactly", 3, "a", 100, std::nullopt, 1000},
        {"a byte past the address's share", 4, "a", 1, R::AddressFull, 5000},
        {"another address, to the total", 4, "c", 250, std::nullopt},
        {"a byte past the total, before any share", 5, "d", 1, R::Full},
    };
    for (const Step& step : steps) {
        clock.advance(step.waitMs);
        const std::size_t before = ledger.total();
        EXPECT_EQ(ledger.take(step.user, step.address, step.bytes, step.item ? &*step.item : nullptr), step.refused) << step.what;
        EXPECT_EQ(ledger.total(), before + (step.refused ? 0 : step.bytes)) << step.what;
    }
    EXPECT_EQ(ledger.total(), 1000u);
    EXPECT_EQ(ledger.ofAddress("a"), 600u);
    // Credits: what a thing was charged, where it was charged, once; nothing for what never was.
    ledger.credit(1, Item::like(7, 0));
    EXPECT_EQ(ledger.ofUser(1), 250u);
    EXPECT_EQ(ledger.ofAddress("a"), 600u) << "the like was charged at b";
    EXPECT_EQ(ledger.ofAddress("b"), 0u);
    ledger.credit(1, Item::like(7, 0));
    ledger.credit(1, Item::follow(7));
    EXPECT_EQ(ledger.ofUser(1), 250u) << "credited once; nothing for what was never charged";
    EXPECT_EQ(ledger.take(5, "d", 150), std::nullopt) << "what was credited is room again";
    // What has no note (a post, a reply) stays in the total when its user goes.
    ledger.creditAll(4);
    EXPECT_EQ(ledger.total(), 1000u);
    EXPECT_EQ(ledger.ofUser(4), 0u);
    EXPECT_EQ(ledger.ofAddress("c"), 250u) << "the address added it today";
    // A day on, the shares are whole again; the total bounds what is kept for good.
    clock.advance(24 * 3600 * 1000);
    EXPECT_EQ(ledger.ofAddress("a"), 0u);
    EXPECT_EQ(ledger.ofUser(1), 0u);
    EXPECT_EQ(ledger.take(1, "a", 1), R::Full);
    ledger.setBounds({2000, 400, 600, 500, 0.01});
    EXPECT_EQ(ledger.take(1, "a", 400), std::nullopt) << "the user's share of the new day";
    EXPECT_EQ(ledger.take(1, "a", 1), R::UserFull);
    // Said again, a thing's new charge takes the place of its old one, wherever that was.
    clock.advance(10'000);
    const Item report = Item::report(9);
    EXPECT_EQ(ledger.take(6, "e", 200, &report), std::nullopt);
    EXPECT_EQ(ledger.take(6, "e", 401, &report), R::UserFull);
    EXPECT_EQ(ledger.take(6, "e", 400, &report), std::nullopt) << "what it replaces makes room for it";
    EXPECT_EQ(ledger.take(6, "d", 250, &report), std::nullopt) << "the same bytes anew from d";
    EXPECT_EQ(ledger.ofAddress("e"), 0u);
    EXPECT_EQ(ledger.ofAddress("d"), 250u);
    EXPECT_EQ(ledger.take(6, "d", 50, &report), std::nullopt) << "less, anew";
    EXPECT_EQ(ledger.ofUser(6), 50u);
    EXPECT_EQ(ledger.total(), 1450u);
    // Charged yesterday and credited today, a like leaves the total and not today's share.
    const Item like = Item::like(8, 0);
    EXPECT_EQ(ledger.take(6, "d", 100, &like), std::nullopt);
    clock.advance(24 * 3600 * 1000);
    EXPECT_EQ(ledger.take(7, "d", 300), std::nullopt);
    ledger.credit(6, like);
    EXPECT_EQ(ledger.ofAddress("d"), 300u);
    EXPECT_EQ(ledger.total(), 1450u + 300u - 0u);
    ledger.creditAll(6);
    EXPECT_EQ(ledger.total(), 1700u) << "the report went; what had no note stays";
}

// The newcomers' room from both sides. When an address is first seen, a share of the kept-back
// part (here a quarter of what is not kept for others yet) is kept for it, and it adds within
// that whatever others do; past it, it adds from the first-come part while that has room, and
// then from what is not kept for anyone, within its equal share of the kept-back part. An hour
// on it is no newcomer: what was kept for it and what it took of the first-come part are free
// for the next. A credit gives back what it took; the record goes once the address is no
// newcomer and holds nothing, credited once.
TEST(LedgerBoundsTest, AddressesFirstSeenJustNowAddTheirPartTogether)
{
    ManualClock clock;
    Ledger ledger;
    ledger.setClock(clock.clock());
    Ledger::Bounds bounds {100'000, 50'000, 50'000, 50'000, 0.0001};
    bounds.newcomersPart = 1000;
    bounds.addressCost = 100;
    bounds.newcomerShares = 4;
    ledger.setBounds(bounds);
    using R = Ledger::Refusal;
    struct Step {
        const char* what;
        std::int64_t user;
        const char* address;
        std::size_t bytes;
        std::optional<R> refused;
        std::int64_t waitMinutes = 0; // before the step
    } steps[] = {
        {"a first address: its record and 150, the 250 kept for it", 1, "old", 150, std::nullopt},
        {"and the first-come part, exactly", 1, "old", 1000, std::nullopt},
        {"a byte past both, past its equal share (all of 1000)", 1, "old", 1, R::NewcomersFull},
        {"another: its record and 87, the 187 kept for it of the 750 left", 2, "new", 87, std::nullopt, 30},
        {"past it, the first-come part full: drawn from the 563 left, to its equal share (500)", 2, "new", 313, std::nullopt},
        {"a byte past its share, 250 left", 2, "new", 1, R::NewcomersFull},
        {"an hour on, the first is no newcomer and adds more", 1, "old", 5000, std::nullopt, 30},
        {"and the first-come part is free for the second, to the byte", 2, "new", 1000, std::nullopt},
        {"and not a byte more, past its share", 2, "new", 1, R::NewcomersFull},
        {"a third: its record and 25, within the 125 kept for it of the 500 left", 3, "third", 25, std::nullopt},
        {"and drawn to its equal share (500), all that is left", 3, "third", 375, std::nullopt},
        {"not a byte more", 3, "third", 1, R::NewcomersFull},
    };
    for (const Step& step : steps) {
        clock.advance(step.waitMinutes * 60'000);
        const std::size_t before = ledger.total();
        const bool knownBefore = ledger.ofAddress(step.address) > 0;
        EXPECT_EQ(ledger.take(step.user, step.address, step.bytes), step.refused) << step.what;
        EXPECT_EQ(ledger.total(), before + (step.refused ? 0 : step.bytes + (knownBefore ? 0 : 100))) << step.what;
    }
    EXPECT_EQ(ledger.ofNewcomers(), 2000u) << "twice the part, no more";
    EXPECT_EQ(ledger.newcomers(), 2u);
    ASSERT_TRUE(ledger.newcomer("third"));
    EXPECT_EQ(ledger.newcomer("third")->keptFor, 500u);
    EXPECT_EQ(ledger.keptBackLeft(), 0u);
    EXPECT_FALSE(ledger.newcomer("old"));
    clock.advance(2 * 3600'000);
    EXPECT_EQ(ledger.ofNewcomers(), 0u);
    EXPECT_EQ(ledger.newcomers(), 0u);
    EXPECT_EQ(ledger.keptBackLeft(), 1000u);
    // A like from a fresh address, then its credit: the record stays while the address is new, and
    // goes with its hour.
    const std::size_t before = ledger.total();
    const Ledger::Item like = Ledger::Item::like(1, 0);
    EXPECT_EQ(ledger.take(4, "fresh", 300, &like), std::nullopt);
    EXPECT_EQ(ledger.total(), before + 400);
    EXPECT_EQ(ledger.ofNewcomers(), 400u);
    ledger.credit(4, like);
    EXPECT_EQ(ledger.total(), before + 100);
    EXPECT_EQ(ledger.ofNewcomers(), 100u);
    EXPECT_EQ(ledger.addressesKept(), 4u);
    clock.advance(3600'000);
    EXPECT_EQ(ledger.total(), before);
    EXPECT_EQ(ledger.ofNewcomers(), 0u);
    EXPECT_EQ(ledger.addressesKept(), 3u);
}

// Bounds under which only the newcomers' room refuses: a part of 100 000 bytes, records of 100,
// and a 64th of what is left of the kept-back part kept for each address first seen.
Ledger::Bounds newcomersAlone()
{
    Ledger::Bounds bounds {100'000'000, 10'000'000, 10'000'000, 10'000'000, 0.000001};
    bounds.newcomersPart = 100'000;
    bounds.addressCost = 100;
    bounds.newcomerShares = 64;
    return bounds;
}

// Liking and unliking, or following and unfollowing, again and again for an hour keeps one record
// of each address, charged to the total, and counts it as one newcomer; a newcomer seen after
// all that coming and going still has its room. Once its hour is over and it holds nothing the
// record goes, credited once; an address that comes back is one record again.
TEST(LedgerBoundsTest, ComingAndGoingKeepsOneCountedRecordOfAnAddress)
{
    using Item = Ledger::Item;
    using R = Ledger::Refusal;
    for (const Item& item : {Item::like(7, 0), Item::follow(3)}) {
        for (int addresses : {1, 20}) {
            const std::string where = (item.kind == Item::Kind::Like ? "likes, " : "follows, ") + std::to_string(addresses) + " addresses";
            ManualClock clock;
            Ledger ledger;
            ledger.setClock(clock.clock());
            const Ledger::Bounds bounds = newcomersAlone();
            ledger.setBounds(bounds);
            // One address takes the first-come part.
            std::size_t flood = 0;
            for (std::size_t chunk : {1000, 100, 10, 1}) {
                while (!ledger.take(1000, "flood", chunk))
                    flood += chunk;
            }
            ASSERT_GE(flood, bounds.newcomersPart) << where;
            std::size_t cycles = 0;
            for (std::int64_t ms = 0; ms < 59 * 60'000; ms += 5000, ++cycles) {
                clock.advance(5000);
                for (int a = 0; a < addresses; ++a) {
                    ASSERT_EQ(ledger.take(a, "10.0.0." + std::to_string(a), 256, &item), std::nullopt) << where;
                    ledger.credit(a, item);
                }
                ASSERT_EQ(ledger.addressesKept(), 1u + static_cast<std::size_t>(addresses)) << where << ", cycle " << cycles;
                ASSERT_EQ(ledger.newcomers(), 1u + static_cast<std::size_t>(addresses)) << where << ", cycle " << cycles;
                ASSERT_EQ(ledger.total(), flood + (1u + static_cast<std::size_t>(addresses)) * 100) << where << ", cycle " << cycles;
            }
            // A newcomer after all that: what is kept for it is what the others' left allows, and
            // it adds it, to the byte; past it, to its equal share over the newcomers counted.
            ASSERT_EQ(ledger.take(99, "new", 400), std::nullopt) << where;
            const auto kept = ledger.newcomer("new");
            ASSERT_TRUE(kept) << where;
            ASSERT_GT(kept->keptFor, 500u) << where;
            EXPECT_EQ(ledger.take(99, "new", kept->keptFor - kept->holds), std::nullopt) << where;
            const std::size_t share = bounds.newcomersPart / (2 + static_cast<std::size_t>(addresses));
            ASSERT_GT(share, kept->keptFor) << where;
            EXPECT_EQ(ledger.take(99, "new", share - kept->keptFor), std::nullopt) << where;
            EXPECT_EQ(ledger.take(99, "new", 1), R::NewcomersFull) << where;
            // Their hour over, those who hold nothing are forgotten and their records credited.
            clock.advance(61 * 60'000);
            EXPECT_EQ(ledger.newcomers(), 0u) << where;
            EXPECT_EQ(ledger.addressesKept(), 2u) << where << ": the flood's and the newcomer's, who hold what they wrote";
            const std::size_t settled = flood + 100 + share;
            EXPECT_EQ(ledger.total(), settled) << where;
            // One comes back: one record, one newcomer, charged; and again after an unlike.
            ASSERT_EQ(ledger.take(0, "10.0.0.0", 256, &item), std::nullopt) << where;
            ledger.credit(0, item);
            ASSERT_EQ(ledger.take(0, "10.0.0.0", 256, &item), std::nullopt) << where;
            EXPECT_EQ(ledger.addressesKept(), 3u) << where;
            EXPECT_EQ(ledger.newcomers(), 1u) << where;
            EXPECT_EQ(ledger.total(), settled + 100 + 256) << where;
            ledger.creditAll(0);
            clock.advance(61 * 60'000);
            EXPECT_EQ(ledger.total(), settled) << where;
            EXPECT_EQ(ledger.addressesKept(), 2u) << where;
        }
    }
}

// A flood of fresh addresses, each adding what it can, against one address first seen before it
// and one after: each is kept a share of the kept-back part when first seen and adds within it
// whatever the flood does, to the byte; past it and its equal share, it is refused once the
// first-come part is full, as each flooder is. The newcomers never hold more than twice their
// part, and an address that has been around adds beside them; once the flood holds all of it, one
// first seen is refused.
TEST(LedgerBoundsTest, AnAddressWithinWhatIsKeptForItAddsWhateverOtherNewcomersDo)
{
    ManualClock clock;
    Ledger ledger;
    ledger.setClock(clock.clock());
    const Ledger::Bounds bounds = newcomersAlone();
    ledger.setBounds(bounds);
    using R = Ledger::Refusal;
    ASSERT_EQ(ledger.take(1, "around", 10), std::nullopt);
    clock.advance(2 * 3600'000);
    ASSERT_EQ(ledger.take(2, "lone", 100), std::nullopt);
    const std::size_t lonesShare = ledger.newcomer("lone")->keptFor;
    EXPECT_EQ(lonesShare, bounds.newcomersPart / bounds.newcomerShares);
    std::size_t flooderRefused = 0;
    for (int a = 0; a < 100; ++a) {
        const std::string address = "flood-" + std::to_string(a);
        // It adds what it can, in ever smaller pieces, to the last byte.
        std::optional<R> refused;
        for (std::size_t chunk : {1000, 100, 10, 1}) {
            for (int n = 0; n < 1000 && !(refused = ledger.take(100 + a, address, chunk));)
                ++n;
        }
        EXPECT_EQ(refused, R::NewcomersFull) << address;
        flooderRefused += refused ? 1 : 0;
        ASSERT_LE(ledger.ofNewcomers(), 2 * bounds.newcomersPart);
        // The lone address keeps writing within what is kept for it.
        const auto lone = ledger.newcomer("lone");
        if (lone->holds + 10 <= lone->keptFor) {
            ASSERT_EQ(ledger.take(2, "lone", 10), std::nullopt) << "after " << a << " flooders";
        }
        ASSERT_EQ(ledger.take(1, "around", 5000), std::nullopt) << "one who has been around was refused";
        clock.advance(1000);
    }
    EXPECT_EQ(flooderRefused, 100u);
    EXPECT_GE(ledger.ofNewcomers(), bounds.newcomersPart) << "the first-come part was used";
    const auto lone = ledger.newcomer("lone");
    EXPECT_EQ(ledger.take(2, "lone", lone->keptFor - lone->holds), std::nullopt);
    EXPECT_EQ(ledger.take(2, "lone", 1), R::NewcomersFull);
    // The flood drew what was left of the kept-back part, each flooder to its equal share: the
    // newcomers hold all of their room, and one first seen now is refused.
    EXPECT_EQ(ledger.keptBackLeft(), 0u);
    EXPECT_EQ(ledger.ofNewcomers(), 2 * bounds.newcomersPart);
    EXPECT_EQ(ledger.take(3, "late", 100), R::NewcomersFull);
    EXPECT_FALSE(ledger.newcomer("late"));
    EXPECT_EQ(ledger.take(1, "around", 5000), std::nullopt);
}

// Past the first-come part, what a flood of reservations left of the kept-back part lets in an
// address under its equal share, drawn and kept for it from then on, while one over its share is
// refused; once what is left is drawn, an address under its share is refused too. Its newcomer
// time over, what was drawn is free again.
TEST(LedgerBoundsTest, AnAddressUnderItsEqualShareDrawsWhatIsLeftOfTheKeptBackPart)
{
    ManualClock clock;
    Ledger ledger;
    ledger.setClock(clock.clock());
    const Ledger::Bounds bounds = newcomersAlone();
    ledger.setBounds(bounds);
    const std::size_t part = bounds.newcomersPart;
    using R = Ledger::Refusal;
    // One address takes what is kept for it and the first-come part: nothing drawn for that.
    ASSERT_EQ(ledger.take(1, "hog", bounds.newcomersPart / bounds.newcomerShares - 100), std::nullopt);
    ASSERT_EQ(ledger.take(1, "hog", part), std::nullopt);
    EXPECT_EQ(ledger.keptBackLeft(), part - part / bounds.newcomerShares) << "the first-come part used first";
    // A hundred more reserve their share of what is left, each holding its record and 100.
    for (int a = 0; a < 100; ++a)
        ASSERT_EQ(ledger.take(10 + a, "flood-" + std::to_string(a), 100), std::nullopt) << a;
    ASSERT_EQ(ledger.take(2, "late", 100), std::nullopt);
    const auto late = ledger.newcomer("late");
    ASSERT_TRUE(late);
    const std::size_t share = part / 102, left = ledger.keptBackLeft();
    ASSERT_LT(late->keptFor, 400u);
    ASSERT_GT(left, 10 * share);
    // Past what is kept for it: to its equal share, drawn, and not a byte past it.
    EXPECT_EQ(ledger.take(2, "late", share - late->holds), std::nullopt);
    EXPECT_EQ(ledger.newcomer("late")->keptFor, share);
    EXPECT_EQ(ledger.keptBackLeft(), left - (share - late->keptFor));
    EXPECT_EQ(ledger.take(2, "late", 1), R::NewcomersFull);
    EXPECT_EQ(ledger.take(1, "hog", 1), R::NewcomersFull) << "over its share";
    // The flooders draw what is left, each to its share; the last to draw is refused with less
    // left than it asks, though under its share.
    std::optional<R> refused;
    int a = 0;
    for (; a < 100 && !refused; ++a)
        refused = ledger.take(10 + a, "flood-" + std::to_string(a), share - 200);
    EXPECT_EQ(refused, R::NewcomersFull);
    const auto last = ledger.newcomer("flood-" + std::to_string(a - 1));
    EXPECT_EQ(last->holds, 200u) << "under its share";
    EXPECT_GT(share - last->keptFor, ledger.keptBackLeft()) << "more than is left";
    EXPECT_LE(ledger.ofNewcomers(), 2 * part);
    // An hour on, all of it is free again.
    clock.advance(3600'000);
    EXPECT_EQ(ledger.keptBackLeft(), part);
    EXPECT_EQ(ledger.ofNewcomers(), 0u);
}

// The newcomers' promise over many random interleavings of many addresses liking and unliking,
// following, reporting and posting, users going, and time passing by moments, minutes, hours and
// days: an address first seen while the kept-back part had room adds up to what is kept for it
// whatever other newcomers do; one is refused for the newcomers' room only when the first-come
// part is full, and one within its equal share only when too little is left of the kept-back
// part; what is kept for the newcomers and what is left of it make the kept-back part, and what
// they hold past it never passes the first-come part; the newcomers together never hold more
// than twice their part; each address has
// one record, charged to the total (which is exactly what is kept), and is counted once as a
// newcomer while it is one; a refusal changes nothing; and once everyone's time has passed and
// everything that can go went, what stays for good is all that is left.
TEST(LedgerBoundsTest, ManyAddressesComingAndGoingKeepEveryPromise)
{
    // How often each promise was put to the test, over all seeds.
    int withinKept = 0, underShare = 0, drawn = 0;
    for (unsigned seed : {11u, 12u, 13u, 14u, 15u, 16u, 17u, 18u}) {
        ManualClock clock;
        Ledger ledger;
        ledger.setClock(clock.clock());
        Ledger::Bounds bounds {2'000'000, 20'000, 40'000, 20'000, 1.0 / 4000};
        bounds.newcomersPart = 8'000;
        bounds.addressCost = seed % 2 ? 0 : 64;
        // A large share of what is left kept for each, or a small one, most of it left to draw.
        bounds.newcomerShares = seed < 14 ? 8 : 64;
        ledger.setBounds(bounds);
        std::mt19937 random(seed);
        auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
        struct Charged {
            std::string address;
            std::size_t bytes = 0;
        };
        std::map<std::pair<std::int64_t, Ledger::Item>, Charged> held;
        std::size_t posts = 0;
        std::map<std::string, std::int64_t> lastAccepted; // by address, in ms
        std::int64_t nowMs = 0;
        const std::int64_t hourMs = 3600'000;
        const std::vector<Ledger::Item> items = {Ledger::Item::like(1, 0), Ledger::Item::like(2, 0), Ledger::Item::like(2, 9),
            Ledger::Item::follow(1), Ledger::Item::follow(2), Ledger::Item::report(5)};
        int accepted = 0, refusedForRoom = 0;
        bool justDrew = false; // then the first-come part is full
        const std::string of = "seed " + std::to_string(seed);
        auto check = [&](const std::string& where) {
            std::size_t kept = posts;
            for (const auto& [key, c] : held)
                kept += c.bytes;
            ASSERT_EQ(ledger.total(), kept + bounds.addressCost * ledger.addressesKept()) << where;
            ASSERT_LE(ledger.ofNewcomers(), 2 * bounds.newcomersPart) << where;
            const auto seenWithinTheHour = std::count_if(lastAccepted.begin(), lastAccepted.end(), [&](const auto& a) { return nowMs - a.second < hourMs; });
            ASSERT_LE(ledger.newcomers(), static_cast<std::size_t>(seenWithinTheHour)) << where;
            ASSERT_LE(ledger.newcomers(), ledger.addressesKept()) << where;
            ASSERT_LE(ledger.addressesKept(), lastAccepted.size()) << where;
            std::size_t keptFor = 0, holds = 0, firstCome = 0, counted = 0;
            for (const auto& [address, at] : lastAccepted) {
                if (const auto young = ledger.newcomer(address)) {
                    keptFor += young->keptFor;
                    holds += young->holds;
                    firstCome += young->holds > young->keptFor ? young->holds - young->keptFor : 0;
                    ++counted;
                }
            }
            ASSERT_EQ(keptFor + ledger.keptBackLeft(), bounds.newcomersPart) << where;
            ASSERT_EQ(holds, ledger.ofNewcomers()) << where;
            ASSERT_LE(firstCome, bounds.newcomersPart) << where;
            if (std::exchange(justDrew, false)) {
                ASSERT_EQ(firstCome, bounds.newcomersPart) << where << ": drew with the first-come part not full";
            }
            ASSERT_EQ(counted, ledger.newcomers()) << where;
        };
        for (int step = 0; step < 6000; ++step) {
            const std::string where = of + ", step " + std::to_string(step);
            const std::size_t wait = pick(1000);
            const std::int64_t by = wait < 1 ? 25 * hourMs : wait < 4 ? hourMs + 60'000 : wait < 14 ? 10 * 60'000 : wait < 114 ? 30'000 : 200;
            clock.advance(by);
            nowMs += by;
            const std::int64_t user = 1 + static_cast<std::int64_t>(pick(60));
            // Most traffic from a few addresses, the rest from many seen now and then (fewer for
            // some seeds, so more of them are under their equal share).
            const std::string address = "10.0." + std::to_string(pick(2)) + "." + std::to_string(pick(2) ? pick(6) : pick(seed < 14 ? 120 : 20));
            const std::size_t what = pick(20);
            if (what == 0) { // the user goes
                ledger.creditAll(user);
                std::erase_if(held, [&](const auto& entry) { return entry.first.first == user; });
            } else if (what <= 7) { // an unlike, an unfollow, a report withdrawn
                const Ledger::Item& item = items[pick(items.size())];
                ledger.credit(user, item);
                held.erase({user, item});
            } else {
                const bool post = what >= 18;
                const Ledger::Item* item = post ? nullptr : &items[pick(items.size())];
                const std::size_t bytes = post ? 200 + pick(800) : 40 + pick(200);
                const std::size_t total = ledger.total(), newcomersHold = ledger.ofNewcomers(), records = ledger.addressesKept(),
                                  newcomers = ledger.newcomers(), left = ledger.keptBackLeft();
                const auto before = ledger.newcomer(address);
                const auto refused = ledger.take(user, address, bytes, item);
                const auto after = ledger.newcomer(address);
                if (refused) {
                    ASSERT_EQ(ledger.total(), total) << where;
                    ASSERT_EQ(ledger.ofNewcomers(), newcomersHold) << where;
                    ASSERT_EQ(ledger.addressesKept(), records) << where;
                    ASSERT_EQ(ledger.newcomers(), newcomers) << where;
                    ASSERT_EQ(ledger.keptBackLeft(), left) << where;
                    ASSERT_EQ(after.has_value(), before.has_value()) << where;
                    if (before) {
                        ASSERT_EQ(after->holds, before->holds) << where;
                        ASSERT_EQ(after->keptFor, before->keptFor) << where;
                    }
                }
                if (before && after && after->keptFor > before->keptFor) {
                    ++drawn;
                    ASSERT_LE(after->holds, bounds.newcomersPart / newcomers) << where << ": drawn past its equal share";
                    justDrew = true;
                }
                if (before && before->holds + bytes <= bounds.newcomersPart / newcomers && bytes <= left) {
                    ++underShare;
                    ASSERT_NE(refused, Ledger::Refusal::NewcomersFull) << where << ": within its equal share, with enough left";
                }
                if (before && before->holds + bytes <= before->keptFor) {
                    ++withinKept;
                    ASSERT_NE(refused, Ledger::Refusal::NewcomersFull) << where << ": within what is kept for it";
                }
                if (refused == Ledger::Refusal::NewcomersFull) {
                    ++refusedForRoom;
                    ASSERT_GT(newcomersHold + bytes + bounds.addressCost, bounds.newcomersPart) << where << ": refused with the first-come part free";
                }
                if (!refused) {
                    ++accepted;
                    lastAccepted[address] = nowMs;
                    if (post)
                        posts += bytes;
                    else
                        held[{user, *item}] = Charged {address, bytes};
                }
            }
            check(where);
        }
        EXPECT_GT(accepted, 1000) << of;
        EXPECT_GT(refusedForRoom, 20) << of;
        // Everyone goes and their time passes: what stays for good is all that is left, and the
        // records of addresses holding nothing go as they are come upon (an address seen now and
        // then comes upon every one, two a charge, and is forgotten with its hour).
        for (std::int64_t u = 1; u <= 60; ++u)
            ledger.creditAll(u);
        held.clear();
        clock.advance(25 * hourMs + 60'000);
        nowMs += 25 * hourMs + 60'000;
        bounds.total = std::numeric_limits<std::size_t>::max();
        ledger.setBounds(bounds);
        const Ledger::Item like = Ledger::Item::like(1, 0);
        for (std::size_t n = ledger.addressesKept() + 2; n > 0; --n) {
            clock.advance(1000);
            ASSERT_EQ(ledger.take(1, "10.9.9.9", 256, &like), std::nullopt) << of;
            ledger.credit(1, like);
        }
        EXPECT_EQ(ledger.addressesKept(), 1u) << of;
        clock.advance(hourMs);
        EXPECT_EQ(ledger.addressesKept(), 0u) << of;
        EXPECT_EQ(ledger.newcomers(), 0u) << of;
        EXPECT_EQ(ledger.ofNewcomers(), 0u) << of;
        EXPECT_EQ(ledger.total(), posts) << of;
        EXPECT_EQ(ledger.keptBackLeft(), bounds.newcomersPart) << of;
    }
    EXPECT_GT(withinKept, 200);
    EXPECT_GT(underShare, 200);
    EXPECT_GT(drawn, 100);
}

} // namespace

namespace {

// The ledger's promise over time, checked at every step of many random interleavings of charges,
// credits, things said again and users who go, with time passing by seconds, minutes, hours and
// days: a refusal changes nothing; the total never passes its bound and is what is kept (what
// was credited is off it, once); a user's and an address's counts never pass their shares and are
// what they added within the day and still hold; the newcomers' part never passes twice its
// size, and once everything is an hour or a day old, nothing counts against a share or the part.
TEST(LedgerBoundsTest, ChargesAndCreditsOverDaysKeepEveryCountExact)
{
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        ManualClock clock;
        Ledger ledger;
        ledger.setClock(clock.clock());
        Ledger::Bounds bounds {20'000, 3'000, 6'000, 4'000, 0.001};
        bounds.newcomersPart = 2'000;
        bounds.addressCost = seed % 2 ? 0 : 50;
        ledger.setBounds(bounds);
        std::mt19937 random(seed);
        auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
        struct Charged {
            std::string address;
            std::size_t bytes = 0;
            std::int64_t atMs = 0;
        };
        std::map<std::pair<std::int64_t, Ledger::Item>, Charged> held; // what can go, by user and item
        std::vector<std::pair<std::int64_t, Charged>> stay;             // posts and replies
        std::int64_t nowMs = 0;
        const std::int64_t dayMs = 24 * 3600 * 1000, hourMs = 3600 * 1000;
        const std::vector<std::string> addresses = {"a", "b", "c", "d", "e", "f"};
        const std::vector<Ledger::Item> items = {Ledger::Item::like(1, 0), Ledger::Item::like(2, 5), Ledger::Item::follow(3), Ledger::Item::report(4),
            Ledger::Item::application()};
        // What `user` (or `address`) holds that was charged within the last `withinMs`.
        auto sum = [&](std::optional<std::int64_t> user, const std::string* address, std::int64_t withinMs) {
            std::size_t bytes = 0;
            auto count = [&](std::int64_t who, const Charged& c) {
                if ((!user || who == *user) && (!address || c.address == *address) && nowMs - c.atMs < withinMs)
                    bytes += c.bytes;
            };
            for (const auto& [key, c] : held)
                count(key.first, c);
            for (const auto& [who, c] : stay)
                count(who, c);
            return bytes;
        };
        int accepted = 0, refusedCount = 0;
        for (int step = 0; step < 3000; ++step) {
            const std::string where = "seed " + std::to_string(seed) + ", step " + std::to_string(step);
            switch (pick(12)) {
            case 0: clock.advance(25 * hourMs), nowMs += 25 * hourMs; break;
            case 1: clock.advance(2 * hourMs), nowMs += 2 * hourMs; break;
            case 2: clock.advance(10 * 60'000), nowMs += 10 * 60'000; break;
            default: clock.advance(1'000), nowMs += 1'000;
            }
            const std::int64_t user = 1 + static_cast<std::int64_t>(pick(8));
            const std::string& address = addresses[pick(addresses.size())];
            const int what = static_cast<int>(pick(10));
            if (what == 0) { // the user goes
                ledger.creditAll(user);
                std::erase_if(held, [&](const auto& entry) { return entry.first.first == user; });
                // Their posts stay, counted to their address and the total, no more to them (the
                // model's next user of that number is another).
                for (auto& [who, c] : stay) {
                    if (who == user)
                        who = 0;
                }
                ASSERT_EQ(ledger.ofUser(user), 0u) << where;
            } else if (what <= 2) { // something of theirs goes
                const Ledger::Item& item = items[pick(items.size())];
                ledger.credit(user, item);
                held.erase({user, item});
            } else { // they add something: a thing that can go (perhaps said again) or a post
                const bool post = what >= 8;
                const Ledger::Item* item = post ? nullptr : &items[pick(items.size())];
                const std::size_t bytes = 1 + pick(900);
                const std::size_t total = ledger.total(), ofUser = ledger.ofUser(user), ofAddress = ledger.ofAddress(address),
                                  ofNewcomers = ledger.ofNewcomers();
                if (auto refused = ledger.take(user, address, bytes, item)) {
                    ++refusedCount;
                    ASSERT_EQ(ledger.total(), total) << where;
                    ASSERT_EQ(ledger.ofUser(user), ofUser) << where;
                    ASSERT_EQ(ledger.ofAddress(address), ofAddress) << where;
                    ASSERT_EQ(ledger.ofNewcomers(), ofNewcomers) << where;
                } else {
                    ++accepted;
                    if (post)
                        stay.emplace_back(user, Charged {address, bytes, nowMs});
                    else
                        held[{user, *item}] = Charged {address, bytes, nowMs};
                }
            }
            ASSERT_LE(ledger.total(), bounds.total) << where;
            ASSERT_EQ(ledger.total(), sum(std::nullopt, nullptr, std::numeric_limits<std::int64_t>::max()) + bounds.addressCost * ledger.addressesKept())
                << where;
            ASSERT_LE(ledger.ofNewcomers(), 2 * bounds.newcomersPart) << where;
            // A charge counts for a day from the start of its hour's slot: for 23 hours surely,
            // and never a day on.
            for (std::int64_t u = 1; u <= 8; ++u) {
                ASSERT_LE(ledger.ofUser(u), bounds.userShare) << where;
                ASSERT_LE(ledger.ofUser(u), sum(u, nullptr, dayMs)) << where << ", user " << u;
                ASSERT_GE(ledger.ofUser(u), sum(u, nullptr, dayMs - hourMs)) << where << ", user " << u;
            }
            for (const std::string& a : addresses) {
                ASSERT_LE(ledger.ofAddress(a), bounds.addressShare) << where;
                ASSERT_LE(ledger.ofAddress(a), sum(std::nullopt, &a, dayMs)) << where << ", address " << a;
                ASSERT_GE(ledger.ofAddress(a), sum(std::nullopt, &a, dayMs - hourMs)) << where << ", address " << a;
            }
        }
        EXPECT_GT(accepted, 150) << seed;
        EXPECT_GT(refusedCount, 50) << seed;
        // Everyone goes and a day passes: only the posts stay, in the total alone.
        for (std::int64_t u = 1; u <= 8; ++u)
            ledger.creditAll(u);
        clock.advance(dayMs + hourMs);
        nowMs += dayMs + hourMs;
        held.clear();
        EXPECT_EQ(ledger.ofNewcomers(), 0u) << seed;
        for (const std::string& a : addresses)
            EXPECT_EQ(ledger.ofAddress(a), 0u) << seed;
        if (bounds.addressCost == 0) {
            EXPECT_EQ(ledger.total(), sum(std::nullopt, nullptr, std::numeric_limits<std::int64_t>::max())) << seed;
        }
    }
}

} // namespace
