/*
 * Drives a seeded SampleServer through its HTTP routes and checks the JSON it answers. The fixture
 * starts a server for each test, signs in one device and sends that device's ticket with every get
 * and post unless another ticket is given. Lists are read by following the cursor each reply
 * carries until it turns to -1. Several tests also read the server's board directly to learn what
 * a reply should hold, such as who wrote a floor. Blocking, muting, following and posting change
 * the server's state, so the steps inside a test depend on their order.
 */
#include "Kit/Core/Json.h"
#include "Server/CommunityData.h"
#include "Server/PictureArt.h"
#include "Server/SampleIds.h"
#include "Server/SampleServer.h"
#include "Server/ThemeService.h"
#include "Support/ReplyJson.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <set>

using namespace mirel::server;
namespace ids = mirel::server::sample;
using kit::Json;

namespace {

// The seeded community as the app meets it: every state below is reached through the routes the
// app calls, signed in as a fresh device or as one of the seeded devices.
class SampleCommunityTest : public ::testing::Test {
protected:
    // The order matters: the port is known only once the server runs, and signing in needs the
    // client. A failed start ends the setup before a client exists.
    void SetUp() override
    {
        ASSERT_GT(server.start(0), 0);
        client = std::make_unique<httplib::Client>("127.0.0.1", server.port());
        client->set_read_timeout(10, 0);
        ticket = signIn("device-of-the-sample-community-tests");
    }

    // Returns the ticket that stands for this device's user in later requests. A refused sign-in
    // is recorded as a failure but doesn't stop the test, and a reply without "t" gives an empty
    // ticket.
    std::string signIn(const std::string& device)
    {
        Json reply = parse(client->Post("/api/sign_in", "device_id=" + device + "&tp=1", "application/x-www-form-urlencoded"));
        EXPECT_EQ(reply["rt"], 1) << device;
        return reply.value("t", "");
    }
    // An empty "as" means the fixture's own user, here and in post.
    Json get(const std::string& target, const std::string& as = "")
    {
        return parse(client->Get(target, {{"ticket", as.empty() ? ticket : as}}));
    }
    // The form is sent exactly as given, so values with special characters must already be
    // percent-encoded by the caller.
    Json post(const std::string& target, const std::string& form, const std::string& as = "")
    {
        return parse(client->Post(target, {{"ticket", as.empty() ? ticket : as}}, form, "application/x-www-form-urlencoded"));
    }
    Json parse(const httplib::Result& r) { return mirel::test::replyJson(r); }

    // "replies" keeps each page whole, for checks on page sizes and row contents; "ids" runs the
    // rows of all pages together in the order they were served.
    struct Pages {
        std::vector<Json> replies;
        std::vector<std::int64_t> ids;
    };
    // Follows "last_id" from the first page until the server answers -1.
    Pages allPages(const std::string& path, const char* key, const std::string& as = "")
    {
        Pages pages;
        // Zero stands for the first page and is not sent; later pages send the cursor of the reply
        // before.
        std::int64_t cursor = 0;
        // The limit turns a list that never answers -1 into a failure instead of an endless loop.
        for (int page = 0; page < 100; ++page) {
            // Some paths already carry a query, such as "?backward=0", and need "&" for the
            // cursor.
            std::string sep = path.find('?') == std::string::npos ? "?" : "&";
            Json reply = get(path + (cursor ? sep + "last_id=" + std::to_string(cursor) : ""), as);
            EXPECT_EQ(reply["rt"], 1) << path;
            for (auto& item : reply[key])
                pages.ids.push_back(item["id"].get<std::int64_t>());
            pages.replies.push_back(reply);
            cursor = reply["last_id"].get<std::int64_t>();
            // The last page's rows are already gathered here, so nothing is lost by returning.
            if (cursor < 0)
                return pages;
            // While more pages follow, the cursor is the id of the last row just served.
            EXPECT_EQ(cursor, pages.ids.back()) << path;
        }
        ADD_FAILURE() << path << " never ends";
        return pages;
    }

    // Declared before the client so that it is destroyed after it: members go in reverse order.
    SampleServer server;
    std::unique_ptr<httplib::Client> client;
    std::string ticket;
};

std::string idText(std::int64_t id)
{
    return std::to_string(id);
}

TEST_F(SampleCommunityTest, LongThreadsPageSeveralTimesInEveryOrder)
{
    // The code after the loop picks paths by position: the duel's orders are forward then
    // backward, and the discussion's first and third are posting order and newest first. Keep
    // these places when adding a case.
    struct Case {
        std::int64_t topic;
        std::vector<std::string> orders; // the same replies, in each of the thread's orders
        std::size_t floors;
    } cases[] = {
        // A duel's first floor is the starter's post.
        {ids::kLongDuel, {"/api/theme/topic/" + idText(ids::kLongDuel) + "?backward=0", "/api/theme/topic/" + idText(ids::kLongDuel) + "?backward=1"}, 91},
        {ids::kLongDiscussion, {"/api/theme/topic/" + idText(ids::kLongDiscussion) + "/new_type", "/api/theme/topic/" + idText(ids::kLongDiscussion) + "/seek?order_by=1",
             "/api/theme/topic/" + idText(ids::kLongDiscussion) + "/seek?order_by=2"}, 84},
        {ids::kLongRequest, {"/api/theme/topic/" + idText(ids::kLongRequest) + "/new_type", "/api/theme/topic/" + idText(ids::kLongRequest) + "/seek?order_by=1",
             "/api/theme/topic/" + idText(ids::kLongRequest) + "/seek?order_by=2"}, 76},
    };
    for (const Case& c : cases) {
        std::vector<std::int64_t> first;
        for (const std::string& order : c.orders) {
            Pages pages = allPages(order, "comment_list");
            EXPECT_GE(pages.replies.size(), 4u) << order;
            EXPECT_EQ(pages.ids.size(), c.floors) << order;
            // A set drops repeats, so an equal size shows that no floor was served on two pages.
            EXPECT_EQ(std::set<std::int64_t>(pages.ids.begin(), pages.ids.end()).size(), c.floors) << order;
            if (first.empty())
                first = pages.ids;
            // The first order read serves as the reference; the others must hold the same floors,
            // in whatever sequence.
            EXPECT_EQ(std::set<std::int64_t>(first.begin(), first.end()), std::set<std::int64_t>(pages.ids.begin(), pages.ids.end())) << order;
        }
    }
    // Equal sets don't prove the sequence, so the duel is read both ways again: forward starts
    // with the topic's own id, and backward must be its exact mirror.
    Pages forward = allPages(cases[0].orders[0], "comment_list"), backward = allPages(cases[0].orders[1], "comment_list");
    EXPECT_EQ(forward.ids.front(), ids::kLongDuel);
    EXPECT_TRUE(std::equal(forward.ids.begin(), forward.ids.end(), backward.ids.rbegin()));
    // A viewer who hides a replier meets the same floors, but theirs, in both orders; a page after
    // a hidden floor is empty. (The pages walk the thread in place, copying only what they show.)
    const auto& data = server.community().board();
    // The sixth floor stands in the middle of the first replies, so its author is a replier and
    // hiding them leaves a gap inside the thread.
    const std::int64_t hiddenFloor = forward.ids[5], hidden = data.comments.at(hiddenFloor).author;
    const std::string viewer = signIn("device-of-a-viewer-who-hides-a-replier");
    ASSERT_EQ(post("/api//user/block/user", "block_uid=" + idText(hidden), viewer)["rt"], 1);
    std::vector<std::int64_t> shown;
    // The topic's own id is tested first because the first floor is the post itself; only the
    // other ids are looked up among the comments.
    std::copy_if(forward.ids.begin(), forward.ids.end(), std::back_inserter(shown),
        [&](std::int64_t id) { return id == ids::kLongDuel || data.comments.at(id).author != hidden; });
    // Without this the comparisons below would also pass if the block had hidden nothing.
    ASSERT_LT(shown.size(), forward.ids.size());
    EXPECT_EQ(allPages(cases[0].orders[0], "comment_list", viewer).ids, shown);
    std::reverse(shown.begin(), shown.end());
    EXPECT_EQ(allPages(cases[0].orders[1], "comment_list", viewer).ids, shown);
    // The path already has a query, hence "&". The cursor names a floor this viewer can't see, and
    // the answer is an end of the list rather than an error.
    Json afterHidden = get(cases[0].orders[0] + "&last_id=" + idText(hiddenFloor), viewer);
    EXPECT_TRUE(afterHidden["comment_list"].empty());
    EXPECT_EQ(afterHidden["last_id"], -1);
    // So does a discussion, in posting order and newest first, each floor numbered where it was
    // posted; a page after a hidden reply is empty.
    {
        // The full list of reply ids in posting order, from which both the expected rows and their
        // floor numbers are worked out.
        const auto& replies = data.posts.at(ids::kLongDiscussion).comments;
        const std::int64_t hiddenReply = replies[7], hiddenWriter = data.comments.at(hiddenReply).author;
        ASSERT_EQ(post("/api//user/block/user", "block_uid=" + idText(hiddenWriter), viewer)["rt"], 1);
        std::vector<std::int64_t> seen;
        std::map<std::int64_t, std::int64_t> floorOf;
        for (std::size_t i = 0; i < replies.size(); ++i) {
            // Numbers come from the full thread, not from what the viewer sees: replies[7] is
            // floor 8, and hiding it leaves a gap instead of moving the later floors up.
            floorOf[replies[i]] = static_cast<std::int64_t>(i) + 1;
            // The viewer's earlier block still holds, so the floors of both hidden writers have to
            // be left out.
            if (data.comments.at(replies[i]).author != hiddenWriter && data.comments.at(replies[i]).author != hidden)
                seen.push_back(replies[i]);
        }
        ASSERT_LT(seen.size(), replies.size());
        Pages inOrder = allPages(cases[1].orders[0], "comment_list", viewer);
        EXPECT_EQ(inOrder.ids, seen);
        for (const Json& page : inOrder.replies) {
            for (const Json& floor : page["comment_list"])
                EXPECT_EQ(floor["floor"], floorOf.at(floor["id"].get<std::int64_t>()));
        }
        std::reverse(seen.begin(), seen.end());
        EXPECT_EQ(allPages(cases[1].orders[2], "comment_list", viewer).ids, seen);
        EXPECT_TRUE(get(cases[1].orders[0] + "?last_id=" + idText(hiddenReply), viewer)["comment_list"].empty());
    }

    // The discussion mixes floors of text, of pictures and of both.
    bool textOnly = false, picturesOnly = false, both = false;
    // Read as the fixture's own user, who has blocked nobody in this test, so every floor counts.
    Pages discussion = allPages(cases[1].orders[0], "comment_list");
    for (const Json& page : discussion.replies) {
        for (const Json& floor : page["comment_list"]) {
            bool text = !floor.value("content", "").empty(), pictures = !floor["emotions"].empty();
            // The flags gather over all pages; a floor with neither text nor pictures sets none of
            // them.
            textOnly |= text && !pictures;
            picturesOnly |= !text && pictures;
            both |= text && pictures;
        }
    }
    EXPECT_TRUE(textOnly && picturesOnly && both);
}

TEST_F(SampleCommunityTest, TheBigThemePagesItsPostsAndItsMembersInGroups)
{
    std::string theme = "/api/theme/" + idText(ids::kBigTheme);
    Pages home = allPages(theme + "/topic/home", "list");
    EXPECT_GE(home.ids.size(), 35u);
    EXPECT_GE(home.replies.size(), 2u);
    // Two or three pinned posts head the first page.
    const Json& firstPage = home.replies[0]["list"];
    std::size_t pinned = 0;
    // Counts only the unbroken run at the top, so a pinned post further down would not be
    // included. The size is tested before the row is read.
    while (pinned < firstPage.size() && firstPage[pinned]["top"] == 1)
        ++pinned;
    EXPECT_GE(pinned, 2u);
    EXPECT_LE(pinned, 3u);
    Pages essence = allPages(theme + "/topic/essence", "list");
    EXPECT_GE(essence.ids.size(), 16u);
    EXPECT_GE(essence.replies.size(), 2u);

    Json summary = get(theme + "/member/summary");
    EXPECT_EQ(summary["c"]["id"], ids::kBigThemeFounder);
    EXPECT_EQ(summary["m"]["c"], ids::kBigThemeMemberCount);
    // The 1 is the founder, who has an entry of their own in "c" and is in neither of the two
    // counts.
    EXPECT_GE(summary["a"]["c"].get<int>() + summary["m"]["c"].get<int>() + 1, 50);

    // The founder and the administrators head the first page; the members follow across pages.
    std::vector<Json> pages;
    std::vector<std::int64_t> listed;
    std::int64_t mutedShown = 0, cursor = 0;
    // The member rows sit two levels down, in "m" and "l", which allPages can't reach, so the
    // cursor is followed by hand. Ten pages is the limit; stopping there leaves a cursor other
    // than -1 and fails the check below.
    while (cursor >= 0 && pages.size() < 10) {
        Json page = get(theme + "/member/list" + (cursor ? "?last_id=" + idText(cursor) : ""));
        ASSERT_EQ(page["rt"], 1);
        for (const Json& m : page["m"]["l"]) {
            listed.push_back(m["id"].get<std::int64_t>());
            // A positive "f" marks a silenced member; the founder's is expected to be 0.
            if (m["f"].get<std::int64_t>() > 0)
                ++mutedShown;
        }
        cursor = page["last_id"].get<std::int64_t>();
        // The page is moved away here, so the cursor has to be read before this line.
        pages.push_back(std::move(page));
    }
    EXPECT_EQ(cursor, -1);
    EXPECT_GE(pages.size(), 3u);
    EXPECT_EQ(pages[0]["m"]["l"].size(), ThemeService::kMemberPageSize);
    // The list and the summary must agree: as many rows as the member count, and, by the next
    // check, none of them twice.
    EXPECT_EQ(listed.size(), static_cast<std::size_t>(ids::kBigThemeMemberCount));
    EXPECT_EQ(std::set<std::int64_t>(listed.begin(), listed.end()).size(), listed.size());
    EXPECT_EQ(pages[0]["c"]["id"], ids::kBigThemeFounder);
    EXPECT_EQ(pages[0]["c"]["f"], 0);
    EXPECT_EQ(pages[0]["a"]["l"][0]["id"], ids::kBigThemeAdmin);
    // The founder's entry comes with the first page only.
    EXPECT_FALSE(pages[1].contains("c"));
    EXPECT_EQ(mutedShown, 3);
    EXPECT_TRUE(std::any_of(pages[0]["m"]["l"].begin(), pages[0]["m"]["l"].end(),
        [](const Json& m) { return m["f"].get<std::int64_t>() > 0; })); // a badge on the first page
}

// The app takes a post list's page of fewer than 20 rows for its last (the square's feeds and a
// theme's): while more follow, every page the server gives is that full.
TEST_F(SampleCommunityTest, PostFeedsFillTheAppsPagesWhileMoreFollow)
{
    constexpr std::size_t kAppsFullPage = 20;
    const std::string theme = "/api/theme/" + idText(ids::kBigTheme);
    for (const std::string& path : {std::string("/api/theme/plaza"), std::string("/api/theme/plaza/essence"), std::string("/api/area/recommend/index"),
             theme + "/topic/home", theme + "/topic/essence"}) {
        Pages pages = allPages(path, "list");
        ASSERT_GE(pages.replies.size(), 2u) << path << " has more than one page";
        // The last page is left out, as it may be short; stopping at i + 1 does that. With three
        // pages, pages 0 and 1 must hold exactly 20 rows.
        for (std::size_t i = 0; i + 1 < pages.replies.size(); ++i)
            EXPECT_EQ(pages.replies[i]["list"].size(), kAppsFullPage) << path << ", page " << i;
        EXPECT_LE(pages.replies.back()["list"].size(), kAppsFullPage) << path;
    }
}

TEST_F(SampleCommunityTest, SeededDevicesSignInAsTheThemesManagers)
{
    // Each device's standing in the big theme is given twice, as the number a topic reply carries
    // and as the word in the theme index, and the two must agree.
    struct Case {
        const char* device;
        std::int64_t user;
        int privilege;
        const char* role;
    } cases[] = {
        {ids::kFounderDevice, ids::kBigThemeFounder, 2, "founder"},
        {ids::kAdminDevice, ids::kBigThemeAdmin, 1, "assist"},
        {ids::kMemberDevice, ids::kBigThemeMember, 0, "user"},
    };
    for (const Case& c : cases) {
        std::string as = signIn(c.device);
        // Shows that the device id leads to the seeded user and not to a new one.
        EXPECT_EQ(get("/api/user/", as)["id"], c.user) << c.device;
        Json duel = get("/api/theme/topic/" + idText(ids::kLongDuel), as);
        EXPECT_EQ(duel["_privilege"], c.privilege) << c.device;
        EXPECT_EQ(duel["baned"], 0) << c.device;
        Json index = get("/api/area/theme/index", as);
        // The index depends on who asks, so the row is looked up anew for each device, and must be
        // found before its role is read.
        auto row = std::find_if(index["themes"].begin(), index["themes"].end(), [](const Json& t) { return t["id"] == ids::kBigTheme; });
        ASSERT_NE(row, index["themes"].end()) << c.device;
        EXPECT_EQ((*row)["role"], c.role) << c.device;
    }
    // The discussion page badges the starter by role.
    EXPECT_EQ(get("/api/theme/topic/" + idText(ids::kLongDiscussion) + "/new_type")["post_info"]["commenter_info"]["role"], "assist");
    // Any other device is a new user.
    EXPECT_EQ(get("/api/theme/topic/" + idText(ids::kLongDuel))["_privilege"], 0);
}

TEST_F(SampleCommunityTest, ASilencedUserSeesHowLongAndCannotSpeakInThatThemeOnly)
{
    std::string muted = signIn(ids::kMutedMemberDevice);
    Json page = get("/api/theme/topic/" + idText(ids::kLongDuel), muted);
    EXPECT_EQ(page["baned"], 1);
    std::int64_t left = page["left_time"].get<std::int64_t>();
    // Times are in milliseconds. 39 days are 3,369,600,000, more than a 32-bit int holds, hence
    // the LL. The upper bound is strict because some of the 40 days has passed by the time of the
    // request.
    EXPECT_GT(left, 39LL * 86400000);
    EXPECT_LT(left, 40LL * 86400000);
    // A refusal comes as "rt" 0 with a message to show, for replies here and, by its "rt", for new
    // posts below.
    Json refused = post("/api/theme/topic/" + idText(ids::kLongDuel) + "/comment/add",
        "theme_id=" + idText(ids::kBigTheme) + "&response_id=0&content=hi&urls=", muted);
    EXPECT_EQ(refused["rt"], 0);
    EXPECT_FALSE(refused["message"].get<std::string>().empty());
    EXPECT_EQ(post("/api/theme/" + idText(ids::kBigTheme) + "/topic/add", "title=t&content=c&pics=&bbs_type=3", muted)["rt"], 0);
    // Elsewhere the same user speaks freely.
    EXPECT_EQ(post("/api/theme/follow/2/add", "", muted)["rt"], 1);
    EXPECT_EQ(post("/api/theme/2/topic/add", "title=t&content=c&pics=&bbs_type=3", muted)["rt"], 1);

    // The test hook silences the signed-in user, for a time the banner can show to the minute.
    const std::int64_t threeDaysFourHoursFiveMinutes = ((3 * 24 + 4) * 60 + 5) * 60000LL;
    // Checked first so that the silence seen below can only come from the hook.
    EXPECT_EQ(get("/api/theme/topic/" + idText(ids::kLongDuel))["baned"], 0);
    ASSERT_TRUE(server.muteForTesting(ticket, ids::kBigTheme, threeDaysFourHoursFiveMinutes));
    page = get("/api/theme/topic/" + idText(ids::kLongDuel));
    EXPECT_EQ(page["baned"], 1);
    EXPECT_LE(page["left_time"].get<std::int64_t>(), threeDaysFourHoursFiveMinutes);
    // Up to a minute may pass between the hook and the request before this fails.
    EXPECT_GT(page["left_time"].get<std::int64_t>(), threeDaysFourHoursFiveMinutes - 60000);
    // A time of 0 lifts the silence again.
    ASSERT_TRUE(server.muteForTesting(ticket, ids::kBigTheme, 0));
    EXPECT_EQ(get("/api/theme/topic/" + idText(ids::kLongDuel))["baned"], 0);
    ASSERT_TRUE(server.muteForTesting(ticket, ids::kBigTheme, INT64_MAX)); // capped, not overflowed
    // Added to the present time, INT64_MAX would overflow; the time left must still come out as
    // more than nine years.
    EXPECT_GT(get("/api/theme/topic/" + idText(ids::kLongDuel))["left_time"].get<std::int64_t>(), 9LL * 365 * 86400000);
    ASSERT_TRUE(server.muteForTesting(ticket, ids::kBigTheme, 0));
    // The hook answers false for a ticket nobody holds and for a theme that doesn't exist.
    EXPECT_FALSE(server.muteForTesting("no such ticket", ids::kBigTheme, 1000));
    EXPECT_FALSE(server.muteForTesting(ticket, 424242, 1000));

    // Managers are never silenced, whatever a record says.
    std::string founder = signIn(ids::kFounderDevice);
    // The hook accepts the founder like anyone else, and it is the topic page that still reports
    // no silence.
    ASSERT_TRUE(server.muteForTesting(founder, ids::kBigTheme, 60000));
    EXPECT_EQ(get("/api/theme/topic/" + idText(ids::kLongDuel), founder)["baned"], 0);
}

TEST_F(SampleCommunityTest, PinnedPostsAndActivitiesOpenRealThreads)
{
    Json square = get("/api//theme/plaza");
    // The rows are read by index next, so a wrong count has to stop the test here.
    ASSERT_EQ(square["sticky"].size(), 2u);
    EXPECT_EQ(square["sticky"][0]["id"], ids::kStickyDiscussion);
    EXPECT_EQ(square["sticky"][1]["id"], ids::kStickyDuel);
    // The first pinned row opens as a discussion, the others as duels; both read as announcements.
    Json discussion = get("/api/theme/topic/" + idText(ids::kStickyDiscussion) + "/new_type");
    EXPECT_EQ(discussion["rt"], 1);
    EXPECT_EQ(discussion["post_info"]["title"], square["sticky"][0]["ti"]);
    EXPECT_EQ(get("/api/theme/topic/" + idText(ids::kStickyDuel))["rt"], 1);
    for (std::int64_t id : {ids::kStickyDiscussion, ids::kStickyDuel})
        EXPECT_EQ(get("/api/bbs/announce?aid=" + idText(id))["rt"], 1) << id;

    ASSERT_EQ(square["act"].size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const Json& act = square["act"][i];
        EXPECT_EQ(act["id"], ids::kActivityTopics[i]);
        EXPECT_FALSE(act["act_tag"].get<std::string>().empty());
        Json thread = get("/api/theme/topic/" + idText(act["id"].get<std::int64_t>()));
        EXPECT_EQ(thread["rt"], 1);
        EXPECT_EQ(act["tp"], 1); // opened as a duel, which it is
        EXPECT_EQ(thread["theme_id"], act["td"]);
        // "cc" counts replies only, while the thread's list also holds the starter's post as its
        // first floor: 5 replies make 6 floors. The comparison needs the whole thread to fit on
        // one page.
        EXPECT_EQ(act["cc"].get<std::size_t>() + 1, thread["comment_list"].size());
    }
    // A reply to an activity's thread counts on the square's activity row at once.
    const Json& first = square["act"][0];
    const std::string theme = idText(first["td"].get<std::int64_t>());
    // The result is ignored on purpose, since what matters is that the user follows the theme
    // before replying.
    post("/api/theme/follow/" + theme + "/add", ""); // refused when the user follows it already
    ASSERT_EQ(post("/api/theme/topic/" + idText(first["id"].get<std::int64_t>()) + "/comment/add",
                  "theme_id=" + theme + "&response_id=0&content=again&urls=")["rt"], 1);
    // "first" points into the reply fetched at the start of the test, so it still holds the count
    // from before the new floor.
    EXPECT_EQ(get("/api//theme/plaza")["act"][0]["cc"], first["cc"].get<std::int64_t>() + 1);
}

TEST_F(SampleCommunityTest, MarkersNameTheNewestOfTheFeedsTheirDotsStandFor)
{
    // The feeds are taken to be newest first, so a marker must equal the id of the first row in
    // its feed.
    auto firstOf = [&](const std::string& path, const char* key) { return get(path)[key][0]["id"].get<std::int64_t>(); };
    Json markers = get("/api/user/message/news");
    EXPECT_EQ(markers["last_fid"], firstOf("/api/theme/plaza/essence", "list"));
    EXPECT_EQ(markers["last_rid"], firstOf("/api/area/recommend/cherrypick", "list"));
    EXPECT_EQ(markers["last_tid"], firstOf("/api/news/", "news"));

    // Hiding the newest essence post's author moves the essence marker with the feed.
    std::int64_t essence = markers["last_fid"].get<std::int64_t>();
    // The author is read from the board, as the marker gives only the post's id.
    std::int64_t author = server.community().board().posts.at(essence).author;
    ASSERT_EQ(post("/api//user/block/user", "block_uid=" + idText(author))["rt"], 1);
    Json after = get("/api/user/message/news");
    // The marker belongs to the viewer: the post still exists, but this user no longer sees it.
    // The next check ties the new value to the feed's new first row.
    EXPECT_NE(after["last_fid"], essence);
    EXPECT_EQ(after["last_fid"], firstOf("/api/theme/plaza/essence", "list"));
}

TEST_F(SampleCommunityTest, ApplicationsPassByTheirRuleAndRefusalsKeepTheirReason)
{
    const std::string status = "/api/activity/assist_admin/checkin_status";
    const std::string apply = "/api/activity/assist_admin/information";
    // Thirty letters, the same reason for each application, so that only the subject decides how
    // it ends.
    std::string reason = "&reason=" + std::string(30, 'r');
    // Waiting at the first check, passed from the second on.
    ASSERT_EQ(post(apply, "name=a&qq=12345&introduction=i&subject=newtheme" + reason)["rt"], 1);
    // Asking is itself a step: the first request after applying answers 2, waiting, and the next
    // answers 0, passed. An extra request here would use up the waiting answer.
    EXPECT_EQ(get(status)["status"], 2);
    EXPECT_EQ(get(status)["status"], 0);
    EXPECT_EQ(get(status)["status"], 0);
    // The marker word passes at once.
    ASSERT_EQ(post(apply, "name=a&qq=12345&introduction=i&subject=%E7%A7%92%E8%BF%87theme" + reason)["rt"], 1);
    EXPECT_EQ(get(status)["status"], 0);
    // A refusal and its reason stay the same at every check.
    ASSERT_EQ(post(apply, "name=a&qq=12345&introduction=i&subject=%E7%8C%AB%E7%8C%AB%E8%A1%A8%E6%83%85%E5%B1%8B" + reason)["rt"], 1);
    Json refused = get(status);
    EXPECT_EQ(refused["status"], 1);
    EXPECT_FALSE(refused["rej"].get<std::string>().empty());
    // Whole replies are compared, so the reason has to stay the same along with the status.
    EXPECT_EQ(get(status), refused);
}

TEST_F(SampleCommunityTest, PostedPicturesCountOnceOnTheWallAndAsNewPictures)
{
    // A rendered picture serves as the upload, so the server receives real image bytes.
    std::string png = PictureArt::render("art/face/5.png")->bytes;
    auto uploaded = parse(client->Post("/storage/mobile/image/upload", {{"ticket", ticket}}, httplib::MultipartFormDataItems{{"image", png, "a.png", "image/png"}}));
    ASSERT_EQ(uploaded["rt"], 1);
    // The path the server chose is the picture's identity from here on: posts name it in "pics" or
    // "urls", and the wall shows it as "url".
    std::string path = uploaded["file_path"];
    // The theme's row in the theme lists, followed or not.
    auto newPictures = [&](std::int64_t themeId) {
        // A theme may be in either list, so both are searched and the first row found gives the
        // number.
        for (const char* list : {"/api/theme/follow/list/un", "/api/area/theme/index"}) {
            Json reply = get(list);
            for (const Json& t : reply["themes"]) {
                if (t["id"] == themeId)
                    return t["new_emotion_num"].get<std::int64_t>();
            }
        }
        // Reached only when neither list has the theme. The -1 is spelled as an int64_t because
        // all returns of the lambda must have the same type.
        ADD_FAILURE() << themeId;
        return std::int64_t{-1};
    };
    auto onWall = [&](std::int64_t themeId) {
        std::size_t n = 0;
        // All pages of the wall are read, so a second entry further down would be counted too.
        Pages wall = allPages("/api/theme/" + idText(themeId) + "/emotion/wall", "wall");
        for (const Json& page : wall.replies)
            n += std::count_if(page["wall"].begin(), page["wall"].end(), [&](const Json& p) { return p["url"] == path; });
        return n;
    };
    // Taken before posting, as the seeded theme may have new pictures already.
    std::int64_t before = newPictures(2);
    // The same picture is sent three times in this theme, twice in the post and once in the
    // comment below, and must still make one wall entry and raise the number by one.
    Json first = post("/api/theme/2/topic/add", "title=t&content=c&bbs_type=1&pics=" + path + "," + path);
    ASSERT_EQ(first["rt"], 1);
    ASSERT_EQ(post("/api/bbs/post/" + idText(first["id"].get<std::int64_t>()) + "/comment", "content=again&urls=" + path)["rt"], 1);
    EXPECT_EQ(onWall(2), 1u);
    EXPECT_EQ(newPictures(2), before + 1);
    // Another theme's wall gets its own entry.
    ASSERT_EQ(post("/api/theme/5/topic/add", "title=t&content=c&bbs_type=1&pics=" + path)["rt"], 1);
    EXPECT_EQ(onWall(5), 1u);
}

TEST_F(SampleCommunityTest, ANewPostKeepsItsPicturesInOrderUpToItsKindsLimit)
{
    std::vector<std::string> paths;
    // 21 uploads are one more than the largest limit tested, so the refused case can be built from
    // real paths.
    for (int i = 0; i < 21; ++i) {
        std::string png = PictureArt::render("art/face/" + std::to_string(i % 6 + 1) + ".png")->bytes;
        auto uploaded = parse(client->Post("/storage/mobile/image/upload", {{"ticket", ticket}}, httplib::MultipartFormDataItems{{"image", png, "a.png", "image/png"}}));
        ASSERT_EQ(uploaded["rt"], 1);
        paths.push_back(uploaded["file_path"]);
    }
    auto joined = [&](std::size_t n) {
        std::string out;
        // Sends the paths against their upload order, so a server that sorted them by upload would
        // be caught: joined(3) gives paths[2], paths[1], paths[0].
        for (std::size_t i = 0; i < n; ++i)
            out += (i ? "," : "") + paths[n - 1 - i]; // newest upload first
        return out;
    };
    // Each kind is tried at its limit and one above it: 8 and 9 for kinds 1 and 2, 20 and 21 for
    // kind 3.
    struct Case {
        int kind;
        std::size_t pictures;
        int rt;
    } cases[] = {{1, 8, 1}, {1, 9, 0}, {2, 8, 1}, {2, 9, 0}, {3, 20, 1}, {3, 21, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.pictures));
        Json reply = post("/api/theme/1/topic/add", "title=t&content=c&bbs_type=" + std::to_string(c.kind) + "&pics=" + joined(c.pictures));
        EXPECT_EQ(reply["rt"], c.rt);
        if (c.rt != 1)
            continue;
        // The post lists its pictures in the order they were sent.
        Json thread = get("/api/theme/plaza");
        // A post just accepted must come first in the square's list; the list's emptiness is
        // tested before its first row is read.
        ASSERT_FALSE(thread["list"].empty());
        EXPECT_EQ(thread["list"][0]["id"], reply["id"]);
    }
    auto& board = server.community().board();
    // The test reads the board's posts from its own thread here, so it holds the board's lock, and
    // sends no request while it does.
    std::scoped_lock lock(board.mutex());
    // The posts are ordered by id, so the last one is the newest. The final case above was
    // refused, which leaves the post with 20 pictures as the newest; a case added after it would
    // change that.
    const auto& newest = board.posts.rbegin()->second;
    ASSERT_EQ(newest.pics.size(), 20u);
    // joined(20) begins with paths[19] and ends with paths[0], so both ends show that the sent
    // order was kept.
    EXPECT_EQ(newest.pics.front(), paths[19]);
    EXPECT_EQ(newest.pics.back(), paths[0]);
}

TEST_F(SampleCommunityTest, ThereAreEnoughUsersAndThemesToFillTheLists)
{
    // These are lower bounds, so users and themes can be added to the seeded data without touching
    // this test.
    EXPECT_GE(server.community().userCount(), 60u);
    Json index = get("/api/area/theme/index");
    EXPECT_GE(index["official"].size(), 5u);
    EXPECT_GE(get("/api/theme/follow/list/un")["themes"].size(), 9u);
}

} // namespace
