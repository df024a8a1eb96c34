#include "Kit/Graphics/DecodeOptions.h"
#include "Kit/Graphics/GifEncoder.h"
#include "Kit/Graphics/JpegCodec.h"
#include "Kit/Graphics/PngCodec.h"
#include "Kit/Net/HttpRequest.h"
#include "Server/CommunityData.h"
#include "Server/DecodeAllowance.h"
#include "Server/PictureVariants.h"
#include "Server/PostService.h"
#include "Server/SampleIds.h"
#include "Server/SampleServer.h"
#include "Server/ThemeService.h"
#include "Server/ThreadService.h"
#include "Support/LargestPictures.h"
#include "Support/ManualClock.h"
#include "Support/NoSyncs.h"
#include "Support/PictureSupport.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <ostream>
#include <random>
#include <set>
#include <thread>

using namespace mirel::server;
using kit::Json;

namespace mirel::server {
// Says a place's state by name when a check fails.
void PrintTo(DecodeAllowance::PlaceState state, std::ostream* out)
{
    *out << (state == DecodeAllowance::PlaceState::Running ? "running" : state == DecodeAllowance::PlaceState::Waiting ? "waiting" : "gone");
}
} // namespace mirel::server
namespace sample = mirel::server::sample;

namespace {

class ServerBoundsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_GT(server.start(0), 0);
        client = std::make_unique<httplib::Client>("127.0.0.1", server.port());
        client->set_read_timeout(30, 0);
        ticket = server.community().signIn("device-of-the-bounds-tests");
        headers = {{"ticket", ticket}};
    }

    // The reply's status and its envelope.
    std::pair<int, Json> send(const std::string& path, const httplib::MultipartFormDataItems& items)
    {
        auto r = client->Post(path, headers, items);
        EXPECT_TRUE(r);
        if (!r)
            return {-1, nullptr};
        auto parsed = kit::parseJson(r->body);
        return {r->status, parsed ? *parsed : Json()};
    }

    // Polls (for up to 30 s) until the flood holds `places` waiting places of the decode allowance.
    static bool waitUntilWaitingPlacesAreTaken(const DecodeAllowance& allowance, int places)
    {
        for (int i = 0; i < 3000; ++i) {
            if (allowance.waiting() >= places)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    SampleServer server;
    std::unique_ptr<httplib::Client> client;
    std::string ticket;
    httplib::Headers headers;
};

TEST_F(ServerBoundsTest, UsageEventsAreKeptWithinACountAndASize)
{
    Community& community = server.community();
    // Many events in batches the collector accepts: only the newest stay, within both bounds.
    std::string message(3000, 'm');
    for (int batch = 0; batch < 40; ++batch) {
        Json events = Json::array();
        for (int i = 0; i < 60; ++i)
            events.push_back(Json{{"action", "a" + std::to_string(batch * 60 + i)}, {"message", message}});
        ASSERT_EQ(send("/log/collect/action", {{"data", events.dump(), "", ""}}).second["rt"], 1);
    }
    EXPECT_LE(community.eventBytes(), Community::kMaxEventBytes);
    auto kept = community.events();
    ASSERT_FALSE(kept.empty());
    EXPECT_LE(kept.size(), Community::kMaxEvents);
    EXPECT_EQ(kept.back()["action"], "a2399");

    for (int i = 0; i < static_cast<int>(Community::kMaxEvents) + 10; ++i)
        community.addEvent(Json{{"action", "n" + std::to_string(i)}});
    EXPECT_EQ(community.events().size(), Community::kMaxEvents);
    EXPECT_EQ(community.events().front()["action"], "n10");

    // One batch of several megabytes is refused before it is parsed.
    auto [status, reply] = send("/log/collect/action", {{"data", "[" + std::string(5 << 20, ' ') + "]", "", ""}});
    EXPECT_EQ(status, 413);
    EXPECT_EQ(reply["rt"], 0);
}

TEST_F(ServerBoundsTest, TextFieldsAreBoundedHoweverTheyAreSent)
{
    std::size_t users = server.community().userCount();
    std::string topic = std::to_string(server.community().board().posts.begin()->first);
    std::string huge(5 << 20, 'd');
    struct Case {
        const char* name;
        std::string path;
        httplib::MultipartFormDataItems items;
        int status;
    } cases[] = {
        {"a device id of megabytes", "/api/sign_in", {{"device_id", huge, "", ""}, {"tp", "1", "", ""}}, 413},
        {"a device id longer than an id", "/api/sign_in", {{"device_id", std::string(200, 'd'), "", ""}, {"tp", "1", "", ""}}, 200},
        {"a report of megabytes", "/api/bbs/post/" + topic + "/inform", {{"exam_id", "1", "", ""}, {"exam_name", huge, "", ""}}, 413},
        {"a report with a long name", "/api/bbs/post/" + topic + "/inform", {{"exam_id", "1", "", ""}, {"exam_name", std::string(200, 'n'), "", ""}}, 200},
        {"a block of megabytes", "/api/user/block/emotion", {{"block_url", "art/" + huge, "", ""}}, 413},
        {"a block of a picture that does not exist", "/api/user/block/emotion", {{"block_url", "art/face/nothing.png", "", ""}}, 200},
        {"a title of megabytes", "/api/theme/2/topic/add", {{"title", huge, "", ""}, {"content", "c", "", ""}, {"bbs_type", "3", "", ""}}, 413},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto [status, reply] = send(c.path, c.items);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(reply["rt"], 0);
        EXPECT_FALSE(reply.value("message", "").empty());
    }
    EXPECT_EQ(server.community().userCount(), users);
    EXPECT_TRUE(server.community().board().reports.empty());
    EXPECT_TRUE(server.community().board().users[server.community().userForTicket(ticket)->id].blockedPictures.empty());

    // A report said again replaces the first.
    for (const char* name : {"first", "second"})
        EXPECT_EQ(send("/api/bbs/post/" + topic + "/inform", {{"exam_id", "1", "", ""}, {"exam_name", name, "", ""}}).second["rt"], 1);
    ASSERT_EQ(server.community().board().reports.size(), 1u);
    EXPECT_EQ(server.community().board().reports.begin()->second.examName, "second");
}

// A post and a reply sent as the app sends them: a URL-encoded form of its fields, named in order,
// each percent-encoded, so that a Chinese character is 9 bytes of the body. Texts up to their
// limits arrive; longer ones are told their own limit in the envelope, and nothing is kept.
TEST_F(ServerBoundsTest, LongTextsArriveUpToTheirLimitsAndPastThemAreToldWhichLimit)
{
    auto chinese = [](std::size_t characters) {
        std::string text;
        for (std::size_t i = 0; i < characters; ++i)
            text += "汉";
        return text;
    };
    auto sendForm = [&](const std::string& path, const kit::HttpFields& fields) {
        auto r = client->Post(path, headers, kit::formUrlEncode(fields), "application/x-www-form-urlencoded");
        EXPECT_TRUE(r);
        if (!r)
            return std::pair<int, Json>{-1, Json()};
        auto parsed = kit::parseJson(r->body);
        return std::pair<int, Json>{r->status, parsed ? *parsed : Json()};
    };
    auto post = [&](std::size_t characters) {
        return sendForm("/api/theme/2/topic/add",
            {{"bbs_type", "3"}, {"classify_id", "1"}, {"content", chinese(characters)}, {"pics", ""}, {"title", "长帖"}, {"tp", "1"}});
    };
    CommunityData& board = server.community().board();
    // The longest post arrives (18 KB of body) and makes the topic the replies go to.
    auto [status, first] = post(2000);
    ASSERT_EQ(first["rt"], 1) << status << " " << first.dump();
    const std::int64_t topic = first["id"];
    EXPECT_EQ(board.posts.at(topic).content, chinese(2000));
    auto reply = [&](std::size_t characters) {
        return sendForm("/api/theme/topic/" + std::to_string(topic) + "/comment/add",
            {{"content", chinese(characters)}, {"response_id", "0"}, {"theme_id", "2"}, {"urls", ""}});
    };

    struct Case {
        const char* name;
        std::function<std::pair<int, Json>()> send;
        int status;
        const char* said; // nullptr: accepted
    } cases[] = {
        {"the longest reply", [&] { return reply(1000); }, 200, nullptr},
        {"a reply one character too long", [&] { return reply(1001); }, 200, "回复太长了"},
        {"a post one character too long", [&] { return post(2001); }, 200, "内容太长了"},
        {"a reply longer than any other field may be", [&] { return reply(5000); }, 200, "回复太长了"},
        {"a post past the front door's bound on forms (72 KB)", [&] { return post(8000); }, 413, "内容太长了"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t posts = board.posts.size(), comments = board.comments.size();
        auto [status, said] = c.send();
        EXPECT_EQ(status, c.status);
        if (!c.said) {
            EXPECT_EQ(said["rt"], 1) << said.dump();
            EXPECT_EQ(board.comments.size(), comments + 1);
            continue;
        }
        EXPECT_EQ(said["rt"], 0);
        EXPECT_EQ(said.value("message", ""), c.said);
        EXPECT_EQ(board.posts.size(), posts);
        EXPECT_EQ(board.comments.size(), comments);
    }
    ASSERT_FALSE(board.comments.empty());
    EXPECT_EQ(board.comments.rbegin()->second.content, chinese(1000));
}

// A GIF whose few bytes declare a large screen and many one-pixel frames; with `restoring`, each
// frame restores the picture before it, which costs a reader a copy of the whole screen.
std::string screenBomb(int side, int frames, bool restoring = false)
{
    auto le = [](int v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; };
    std::string gif = "GIF89a" + le(side) + le(side) + std::string("\x80\x00\x00", 3) + std::string("\x00\x00\x00\xFF\xFF\xFF", 6);
    for (int i = 0; i < frames; ++i) {
        if (restoring)
            gif += std::string("\x21\xF9\x04\x0C\x00\x00\x00\x00", 8);
        gif += std::string("\x2C", 1) + le(0) + le(0) + le(1) + le(1) + std::string("\x00\x02\x02\x44\x01\x00", 6);
    }
    return gif + ";";
}

// A GIF whose screen is `side` pixels square and whose one frame is `frameSide` square, its
// data a single clear code and the end code (a frame cut short: only its size is read).
std::string frameBomb(int side, int frameSide)
{
    auto le = [](int v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; };
    std::string gif = "GIF89a" + le(side) + le(side) + std::string("\x80\x00\x00", 3) + std::string("\x00\x00\x00\xFF\xFF\xFF", 6);
    gif += std::string("\x2C", 1) + le(0) + le(0) + le(frameSide) + le(frameSide) + std::string("\x00\x02\x02\x44\x01\x00", 6);
    return gif + ";";
}

TEST(DecodeAllowanceTest, DecodesTakeTurnsWithinTheAllowanceAndFewWait)
{
    DecodeAllowance allowance(DecodeAllowance::Limits{.pixels = 100, .running = 2, .waiting = 1, .waitSeconds = 30});
    auto first = allowance.take(60);
    ASSERT_TRUE(first);
    // The next does not fit beside the first: it waits until the first is done.
    auto second = std::async(std::launch::async, [&] { return static_cast<bool>(allowance.take(60)); });
    for (int i = 0; i < 1000 && allowance.waiting() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(allowance.waiting(), 1);
    // The one waiting place is taken: another is told at once, though it would fit.
    EXPECT_FALSE(allowance.take(10));
    EXPECT_EQ(allowance.running(), 1);
    { auto done = std::move(first); }
    EXPECT_TRUE(second.get());
    EXPECT_EQ(allowance.peakPixels(), 60);
    EXPECT_EQ(allowance.peakRunning(), 1);

    EXPECT_EQ(DecodeAllowance::worstCost("not a picture", 1000), 0);
    EXPECT_EQ(DecodeAllowance::worstCost(screenBomb(100, 3), 1'000'000), 100 * 100 * 5);
    EXPECT_EQ(DecodeAllowance::worstCost(screenBomb(100, 50), 100'000), 100'000 + 2 * 100 * 100);
    // A frame larger than its screen costs its own area.
    EXPECT_EQ(DecodeAllowance::worstCost(frameBomb(1, 3000), 64'000'000), 3000 * 3000 + 2);
}

// Uploads re-sent while the places are taken are refused at once and take no one's place: the
// waiters stay, and as places free the address that waited longest for a turn goes first.
TEST(DecodeAllowanceTest, RefusedUploadsTakeNoWaitingPlace)
{
    using State = DecodeAllowance::PlaceState;
    DecodeAllowance allowance(DecodeAllowance::Limits{.pixels = 100, .running = 1, .waiting = 4, .waitingPerAddress = 2, .waitSeconds = 30});
    const DecodeAllowance::Asker flooder{"10.0.0.1", 1}, bystander{"10.0.0.2", 2}, third{"10.0.0.3", 3};
    const auto decoding = allowance.ask(10, flooder);
    ASSERT_EQ(allowance.stateOf(decoding), State::Running);
    const auto flood1 = allowance.ask(10, flooder), flood2 = allowance.ask(10, flooder);
    EXPECT_EQ(allowance.ask(10, flooder), 0u) << "its address holds its share of the places";
    const auto thirdWaits = allowance.ask(10, third), bystanderWaits = allowance.ask(10, bystander);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(allowance.ask(10, {"10.0.1." + std::to_string(i % 50), i}), 0u) << "every place is taken";
    for (auto place : {flood1, flood2, thirdWaits, bystanderWaits})
        EXPECT_EQ(allowance.stateOf(place), State::Waiting);
    EXPECT_EQ(allowance.waiting(), 4);

    const std::vector<DecodeAllowance::Place> waiters{flood1, flood2, thirdWaits, bystanderWaits};
    std::vector<DecodeAllowance::Place> served;
    for (auto done = decoding; served.size() < waiters.size(); done = served.back()) {
        allowance.end(done);
        auto next = std::find_if(waiters.begin(), waiters.end(), [&](auto place) { return allowance.stateOf(place) == State::Running; });
        ASSERT_NE(next, waiters.end()) << "a place freed and no waiter was served";
        served.push_back(*next);
    }
    // The two addresses never served first, in the order they came; then the flooder's own.
    EXPECT_EQ(served, (std::vector<DecodeAllowance::Place>{thirdWaits, bystanderWaits, flood1, flood2}));
}

// The sample server listens on loopback, so every app user there is one address. Three users
// posting phone photos at once, each with the app's 3 uploads in flight, all get a place (a
// 4000 x 3000 photo holds over half the pixels, so one decodes at a time and the rest wait); and
// with that address's waiting places in use, another address still gets one.
TEST(DecodeAllowanceTest, ThreeAppUsersOnOneAddressPostingPhotosAreNotToldBusy)
{
    using State = DecodeAllowance::PlaceState;
    const std::string photo = *kit::JpegCodec::encode(kit::Bitmap::make(4000, 3000), 0.8);
    const std::int64_t cost = DecodeAllowance::worstCost(photo, kit::DecodeLimits{}.maxTotalPixels, true);
    DecodeAllowance allowance(DecodeAllowance::Limits{});
    std::vector<DecodeAllowance::Place> places;
    for (std::int64_t user = 1; user <= 3; ++user)
        for (int inFlight = 0; inFlight < 3; ++inFlight) {
            places.push_back(allowance.ask(cost, {"127.0.0.1", user}));
            EXPECT_NE(places.back(), 0u) << "user " << user << "'s upload " << inFlight + 1 << " told busy";
        }
    EXPECT_EQ(allowance.running(), 1);
    const auto elsewhere = allowance.ask(cost, {"127.0.0.2", 4});
    EXPECT_EQ(allowance.stateOf(elsewhere), State::Waiting) << "another address found no place";
}

// The promise of the waiting places, over many seeded schedules of arrivals, completions and
// waiters giving up across addresses and users, checked against a model of the turns: no waiting
// upload is ever displaced; whenever anything starts, it is the next in turn (the address served
// longest ago, then its user, then the first come), and the next in turn waits only while it does
// not fit; an arrival is refused only when every place, or its address's share, is taken, and
// then it never waits.
TEST(DecodeAllowanceTest, WaitingPlacesAreKeptAndGivenInTurnOverManySchedules)
{
    using State = DecodeAllowance::PlaceState;
    const DecodeAllowance::Limits limits{.pixels = 100, .running = 2, .waiting = 6, .waitingPerAddress = 3, .waitSeconds = 30};
    const std::vector<DecodeAllowance::Asker> askers{
        {"10.0.0.1", 1}, {"10.0.0.1", 2}, {"10.0.0.1", 3}, {"10.0.0.2", 4}, {"10.0.0.2", 5}, {"10.0.0.3", 6}, {"10.0.0.4", 7}};
    struct Held {
        DecodeAllowance::Place place;
        DecodeAllowance::Asker asker;
        std::int64_t pixels;
    };
    for (unsigned seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        DecodeAllowance allowance(limits);
        std::vector<Held> waiting, running; // waiting: in the order they came
        std::map<std::string, std::uint64_t> addressServed;
        std::map<std::pair<std::string, std::int64_t>, std::uint64_t> userServed;
        std::uint64_t turns = 0;
        std::int64_t held = 0;
        auto waitingAt = [&](const std::string& address) {
            return std::count_if(waiting.begin(), waiting.end(), [&](const Held& h) { return h.asker.address == address; });
        };
        auto nextInTurn = [&] {
            auto best = waiting.end();
            std::pair<std::uint64_t, std::uint64_t> bestKey;
            for (auto it = waiting.begin(); it != waiting.end(); ++it) {
                std::pair key{addressServed[it->asker.address], userServed[{it->asker.address, it->asker.user}]};
                if (best == waiting.end() || key < bestKey) {
                    best = it;
                    bestKey = key;
                }
            }
            return best;
        };
        // Takes into the model, in turn, what the allowance started; checks nothing else moved.
        auto follow = [&] {
            for (auto next = nextInTurn(); next != waiting.end(); next = nextInTurn()) {
                if (allowance.stateOf(next->place) != State::Running) {
                    EXPECT_TRUE(static_cast<int>(running.size()) >= limits.running || held + next->pixels > limits.pixels)
                        << "the next in turn waits though it fits";
                    break;
                }
                held += next->pixels;
                addressServed[next->asker.address] = userServed[{next->asker.address, next->asker.user}] = ++turns;
                running.push_back(*next);
                waiting.erase(next);
            }
            for (const Held& h : waiting)
                ASSERT_EQ(allowance.stateOf(h.place), State::Waiting) << "a waiter was displaced or started out of turn";
            for (const Held& h : running)
                ASSERT_EQ(allowance.stateOf(h.place), State::Running);
            ASSERT_EQ(allowance.waiting(), static_cast<int>(waiting.size()));
            ASSERT_EQ(allowance.running(), static_cast<int>(running.size()));
            ASSERT_LE(held, limits.pixels);
        };
        auto endOne = [&](std::vector<Held>& from) {
            auto it = from.begin() + static_cast<std::ptrdiff_t>(random() % from.size());
            allowance.end(it->place);
            if (&from == &running)
                held -= it->pixels;
            from.erase(it);
            follow();
        };
        for (int step = 0; step < 300; ++step) {
            const unsigned roll = random() % 10;
            if (roll < 4 && !running.empty()) {
                endOne(running);
            } else if (roll == 4 && !waiting.empty()) {
                endOne(waiting); // a waiter giving up, as one whose longest wait passed
            } else {
                const DecodeAllowance::Asker& asker = askers[random() % askers.size()];
                const std::int64_t pixels = 1 + static_cast<std::int64_t>(random() % 60);
                const bool full = static_cast<int>(waiting.size()) >= limits.waiting || waitingAt(asker.address) >= limits.waitingPerAddress;
                const auto place = allowance.ask(pixels, asker);
                if (place == 0) {
                    ASSERT_TRUE(full) << "refused while a place was free";
                    follow();
                    continue;
                }
                waiting.push_back(Held{place, asker, pixels});
                follow();
                if (full) {
                    ASSERT_NE(allowance.stateOf(place), State::Waiting) << "waits though the places were taken";
                }
            }
            if (HasFatalFailure())
                return;
        }
        // Once nothing more comes, every waiter is served.
        while (!running.empty() && !HasFatalFailure())
            endOne(running);
        EXPECT_TRUE(waiting.empty());
    }
}

TEST_F(ServerBoundsTest, ManyUploadsAtOnceDecodeWithinTheSharedAllowance)
{
    const std::string bomb = screenBomb(2000, 3); // 60 bytes, 64 MB once decoded
    std::vector<std::future<int>> uploads;
    for (int i = 0; i < 8; ++i) {
        uploads.push_back(std::async(std::launch::async, [&] {
            httplib::Client own("127.0.0.1", server.port());
            own.set_read_timeout(60, 0);
            auto r = own.Post("/storage/mobile/image/upload", headers, httplib::MultipartFormDataItems{{"image", bomb, "b.gif", "image/gif"}});
            if (!r)
                return -1;
            auto parsed = kit::parseJson(r->body);
            return parsed ? parsed->value("rt", -1) : -1;
        }));
    }
    for (auto& u : uploads)
        EXPECT_NE(u.get(), -1); // each answered: stored, or told the server is busy
    auto& allowance = PostService::decodeAllowance();
    EXPECT_GE(allowance.peakRunning(), 1);
    EXPECT_LE(allowance.peakRunning(), DecodeAllowance::Limits{}.running);
    EXPECT_LE(allowance.peakPixels(), DecodeAllowance::Limits{}.pixels);
}

} // namespace

namespace {

// Another loopback address is another client: every 127.x.y.z reaches the server.
std::unique_ptr<httplib::Client> clientFrom(const std::string& address, int port)
{
    auto client = std::make_unique<httplib::Client>("127.0.0.1", port);
    client->set_interface(address);
    client->set_read_timeout(60, 0);
    return client;
}

Json replyOf(const httplib::Result& r)
{
    if (!r)
        return Json();
    auto parsed = kit::parseJson(r->body);
    return parsed ? *parsed : Json();
}

Json signInOver(httplib::Client& client, const std::string& device)
{
    return replyOf(client.Post("/api/sign_in", "device_id=" + device + "&tp=1", "application/x-www-form-urlencoded"));
}

Json renameOver(httplib::Client& client, const std::string& ticket, const std::string& name)
{
    return replyOf(client.Post("/api/user/name", {{"ticket", ticket}}, "name=" + name, "application/x-www-form-urlencoded"));
}

// New users and renames are paced by client address: one address making many is told so (a
// refusal with a message, never a success without a ticket), while another address is not.
TEST_F(ServerBoundsTest, NewUsersAndRenamesArePacedByClientAddress)
{
    auto first = clientFrom("127.0.0.1", server.port());
    auto second = clientFrom("127.0.0.2", server.port());
    std::string lastTicket;
    for (int i = 0; i < Community::kNewUsersAtOnce; ++i) {
        Json reply = signInOver(*first, "paced-" + std::to_string(i));
        ASSERT_EQ(reply["rt"], 1) << i << reply.dump();
        lastTicket = reply.value("t", "");
        ASSERT_FALSE(lastTicket.empty());
    }
    const std::size_t users = server.community().userCount();
    Json refused = signInOver(*first, "paced-one-too-many");
    EXPECT_EQ(refused["rt"], 0) << refused.dump();
    EXPECT_FALSE(refused.value("message", "").empty());
    EXPECT_TRUE(refused.value("t", "").empty());
    EXPECT_EQ(server.community().userCount(), users);
    // A device the server knows still signs in from there; a new one from another address too.
    EXPECT_EQ(signInOver(*first, "paced-0")["rt"], 1);
    Json other = signInOver(*second, "from-another-address");
    ASSERT_EQ(other["rt"], 1) << other.dump();

    for (int i = 0; i < Community::kRenamesAtOnce; ++i)
        ASSERT_EQ(renameOver(*first, lastTicket, "改名" + std::to_string(i))["rt"], 1) << i;
    Json tooMany = renameOver(*first, lastTicket, "又改名");
    EXPECT_EQ(tooMany["rt"], 0);
    EXPECT_FALSE(tooMany.value("message", "").empty());
    EXPECT_EQ(server.community().userForTicket(lastTicket)->name, "改名" + std::to_string(Community::kRenamesAtOnce - 1));
    EXPECT_EQ(renameOver(*second, other["t"], "另一个地址")["rt"], 1);
}

// The user table's promises, checked at every step of many random interleavings on a small table,
// from two, five or thirty addresses: sign-ups and sign-ins again (perhaps from elsewhere), saves,
// uploads from the users' own addresses and others, claims, and time passing over uploads' waits.
// - The device users never outnumber the places.
// - A new device is refused exactly when every place is kept (the seed's user) or shielded (an
//   upload answered as stored, neither claimed nor past its wait), and then nobody goes.
// - Else, when the table is full, exactly one user goes: of the addresses holding the most places
//   with one who may go (the new device's own included), one who saved nothing first, then the
//   longest signed in. Their replies stay.
// - An upload is refused, with nothing stored, exactly when the users shielded by uploads from its
//   address, its sender counted once, would be more than the places over one more than the
//   addresses holding places or with uploads waiting, its own counted (at least one); the seed's
//   user is never refused so.
// - A user whose upload was answered as stored is never dropped before it is claimed or its wait
//   ends, whatever the shares have become since.
TEST(UserTableTest, ATableFullOfUsersTurnsOverAndWaitingUploadsShieldWithinTheirShare)
{
    mirel::test::NoSyncs noSyncs; // the files' syncs are not what is tested here, and they are slow
    constexpr std::size_t kPlaces = 12;
    int accepted = 0, refused = 0, dropped = 0, droppedWhoSaved = 0, droppedOfItsOwnAddress = 0, droppedFromFewer = 0;
    int uploaded = 0, uploadsRefused = 0, refusedWhileShielded = 0, claimed = 0, keptOverShare = 0;
    const std::vector<std::pair<unsigned, int>> runs {{1, 2}, {2, 2}, {3, 5}, {4, 5}, {5, 30}, {6, 30}, {7, 200}, {8, 200}, {9, 200}};
    for (const auto& [seed, addressCount] : runs) {
        Community community;
        CommunityData& data = community.board();
        mirel::test::ManualClock clock;
        community.setPaceClockForTesting(clock.clock());
        community.setClockForTesting(clock.clock());
        community.setMaxDeviceUsersForTesting(kPlaces);
        std::mt19937 random(seed);
        auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
        std::vector<std::string> addresses;
        for (int a = 0; a < addressCount; ++a)
            addresses.push_back("10.0.1." + std::to_string(a));
        // The model: every device that ever signed in, and what its user did.
        struct Device {
            std::string id, address;
            std::int64_t user = 0;
            std::uint64_t signIn = 0;
            bool saved = false, kept = false;
            struct Upload {
                std::int64_t atMs = 0;
                std::string from;
            };
            std::map<std::string, Upload> waiting; // its uploads answered as stored, by path
            std::vector<std::int64_t> replies;
        };
        std::deque<Device> devices; // the model's pointers to them stay valid as more come
        std::uint64_t signIns = 0;
        std::int64_t nowMs = 0;
        const std::int64_t waitMs = std::chrono::milliseconds(Community::kUnclaimedFor).count();
        auto live = [&](const Device& d) { return d.user != 0 && community.user(d.user).has_value(); };
        auto shielded = [&](const Device& d) { return !d.waiting.empty(); };
        auto mayGo = [&](const Device& d) { return !d.kept && !shielded(d); };
        // One of the seed's users, by the device bound to it, holds a place and is kept.
        devices.push_back({sample::kMemberDevice, addresses[0], sample::kBigThemeMember, ++signIns, true, true});
        ASSERT_TRUE(community.signInFrom(sample::kMemberDevice, addresses[0]));
        for (int step = 0; step < 1200; ++step) {
            const std::string where = "seed " + std::to_string(seed) + ", step " + std::to_string(step);
            // At least 20 s pass (a new user's pace comes back): in stretches up to a minute, when
            // uploads pile up unclaimed, and up to 6 minutes, when they are claimed or end.
            const bool piling = step / 150 % 2 == 0;
            const std::int64_t passed = 20'000 + static_cast<std::int64_t>(pick(piling ? 40'000 : 340'000));
            clock.advance(passed);
            nowMs += passed;
            std::vector<Device*> alive;
            for (Device& d : devices) {
                std::erase_if(d.waiting, [&](const auto& upload) { return nowMs - upload.second.atMs >= waitMs; });
                if (live(d))
                    alive.push_back(&d);
                else
                    ASSERT_FALSE(shielded(d)) << where << ": a user went while their upload waited";
            }
            ASSERT_LE(alive.size(), kPlaces) << where;
            std::map<std::string, std::vector<Device*>> placesOf;
            for (Device* d : alive)
                placesOf[d->address].push_back(d);
            const int what = static_cast<int>(pick(20));
            if (what < (piling ? 2 : 3)) { // a user saves something: a name, a like or a reply
                Device& d = *alive[pick(alive.size())];
                if (d.kept)
                    continue;
                switch (pick(3)) {
                case 0: {
                    auto user = community.user(d.user);
                    user->name = "名" + std::to_string(d.user);
                    ASSERT_TRUE(community.updateUser(*user));
                    break;
                }
                case 1: {
                    const std::int64_t duel = sample::kLongDuel;
                    Json liked = ThreadService::like(data, d.user, d.address, data.posts.at(duel).themeId, duel, 0, false, true);
                    ASSERT_TRUE(liked["rt"] == 1 || liked["message"] == "已经赞过了") << liked.dump();
                    break;
                }
                default: {
                    Json reply = PostService::addComment(data, d.user, d.address, sample::kLongDiscussion, std::nullopt, 0, "", "回复" + std::to_string(step));
                    ASSERT_EQ(reply["rt"], 1) << reply.dump();
                    d.replies.push_back(reply["id"]);
                }
                }
                d.saved = true;
                continue;
            }
            if (what < (piling ? 10 : 8)) { // an upload, from the address of the user's place mostly
                Device& d = *alive[pick(alive.size())];
                const std::string from = pick(4) == 0 ? addresses[pick(addresses.size())] : d.address;
                auto sentFrom = [&](const Device& x) {
                    return std::any_of(x.waiting.begin(), x.waiting.end(), [&](const auto& upload) { return upload.second.from == from; });
                };
                // The users that uploads from its address shield, its own counted once, against the
                // places over one more than the addresses holding places or with uploads waiting.
                std::size_t shieldedThere = sentFrom(d) ? 0 : 1;
                std::set<std::string> stakes {from};
                for (Device* other : alive) {
                    shieldedThere += !other->kept && sentFrom(*other) ? 1 : 0;
                    stakes.insert(other->address);
                    for (const auto& [path, upload] : other->waiting)
                        stakes.insert(upload.from);
                }
                const std::size_t share = std::max<std::size_t>(1, kPlaces / (stakes.size() + 1));
                const bool over = !d.kept && shieldedThere > share;
                const std::string path = "up/" + std::to_string(community.nextId()) + ".png";
                Community::StoreRefusal why = Community::StoreRefusal::NoRoom;
                const bool stored = community.storeUpload(path, StoredPicture {"PNG", "image/png", from, d.user}, &why);
                ASSERT_EQ(stored, !over) << where << ": " << shieldedThere << " shielded of a share of " << share;
                if (!stored) {
                    ASSERT_EQ(why, Community::StoreRefusal::AddressWaitingFull) << where;
                    // Every upload answered as stored and neither claimed nor past its wait, and
                    // no other (the store let those past their waits go before it checked).
                    std::size_t waiting = 0;
                    for (const Device& other : devices)
                        waiting += other.waiting.size();
                    ASSERT_EQ(community.unclaimedUploads(), waiting) << where;
                    ASSERT_FALSE(community.hasPicture(path)) << where;
                    ++uploadsRefused;
                    refusedWhileShielded += shielded(d) ? 1 : 0;
                    continue;
                }
                keptOverShare += d.kept && shieldedThere > share ? 1 : 0;
                d.waiting[path] = {nowMs, from};
                ++uploaded;
                continue;
            }
            if (!piling && what < 10) { // a user claims one of their waiting uploads (a post, a reply)
                std::vector<Device*> withUploads;
                for (Device* d : alive) {
                    if (shielded(*d))
                        withUploads.push_back(d);
                }
                if (withUploads.empty())
                    continue;
                Device& d = *withUploads[pick(withUploads.size())];
                auto upload = std::next(d.waiting.begin(), static_cast<long>(pick(d.waiting.size())));
                ASSERT_TRUE(community.claimPicturesNamedBy({upload->first}, d.user)) << where;
                d.waiting.erase(upload);
                ++claimed;
                continue;
            }
            // A sign-in: a known device again (perhaps from elsewhere), or a new one.
            const std::string address = addresses[pick(addresses.size())];
            const bool again = what < 13;
            Device* device = again ? &devices[pick(devices.size())] : nullptr;
            const bool isNew = !device || !live(*device);
            std::size_t most = 0; // the most places an address holds with one who may go
            for (const auto& [at, places] : placesOf) {
                if (std::any_of(places.begin(), places.end(), [&](Device* d) { return mayGo(*d); }))
                    most = std::max(most, places.size());
            }
            const bool full = alive.size() >= kPlaces;
            if (!device) {
                devices.push_back({"device-" + std::to_string(seed) + "-" + std::to_string(step), address});
                device = &devices.back();
            }
            auto signedIn = community.signInFrom(device->id, address);
            std::vector<Device*> gone;
            for (Device* d : alive) {
                if (!live(*d))
                    gone.push_back(d);
            }
            if (!signedIn) {
                ASSERT_TRUE(isNew && full && most == 0) << where << ": refused while a place could turn over";
                ASSERT_EQ(signedIn.error(), "服务器的用户已满，请稍后再试") << where;
                ASSERT_TRUE(gone.empty()) << where;
                ++refused;
                continue;
            }
            ++accepted;
            device->address = address;
            device->signIn = ++signIns;
            if (isNew) {
                device->user = community.userForTicket(*signedIn)->id;
                device->saved = false;
                device->waiting.clear();
                device->replies.clear();
            }
            if (!(isNew && full)) {
                ASSERT_TRUE(gone.empty()) << where << ": a user went with room in the table";
                continue;
            }
            ASSERT_EQ(gone.size(), 1u) << where;
            const Device& left = *gone.front();
            ASSERT_TRUE(mayGo(left)) << where << ": a kept or shielded user went";
            ASSERT_EQ(placesOf[left.address].size(), most) << where << ": the user went from an address that did not hold the most";
            // One who saved nothing first, then the one signed in longest ago, of every address
            // holding the most.
            std::vector<Device*> tied;
            for (const auto& [at, places] : placesOf) {
                if (places.size() == most)
                    tied.insert(tied.end(), places.begin(), places.end());
            }
            const bool anyUnsaved = std::any_of(tied.begin(), tied.end(), [&](Device* d) { return mayGo(*d) && !d->saved; });
            ASSERT_EQ(left.saved, !anyUnsaved && left.saved) << where;
            for (Device* d : tied) {
                if (mayGo(*d) && d->saved == left.saved) {
                    ASSERT_GE(d->signIn, left.signIn) << where << ": not the longest signed in went";
                }
            }
            for (std::int64_t reply : left.replies)
                ASSERT_TRUE(data.comments.contains(reply)) << where << ": a dropped writer's reply went";
            std::size_t largest = 0;
            for (const auto& [at, places] : placesOf)
                largest = std::max(largest, places.size());
            ++dropped;
            droppedWhoSaved += left.saved ? 1 : 0;
            droppedOfItsOwnAddress += left.address == address ? 1 : 0;
            droppedFromFewer += most < largest ? 1 : 0;
        }
    }
    // The walk went through every case.
    EXPECT_GT(accepted, 2500);
    EXPECT_GT(refused, 10);
    EXPECT_GT(dropped, 2000);
    EXPECT_GT(droppedWhoSaved, 80);
    EXPECT_GT(droppedOfItsOwnAddress, 300);
    EXPECT_GT(droppedFromFewer, 20);
    EXPECT_GT(uploaded, 1500);
    EXPECT_GT(uploadsRefused, 50);
    EXPECT_GT(refusedWhileShielded, 4);
    EXPECT_GT(claimed, 200);
    EXPECT_GT(keptOverShare, 2);
}

// Sign-ins from 167 addresses, 30 each, fill the whole table and are all accepted, the same
// devices signing in again too; then a newcomer from another address gets a place, and a regular
// of a third address, idle, keeps hers and the name she saved.
TEST_F(ServerBoundsTest, SignInsFromManyAddressesLeaveANewcomerAPlace)
{
    Community& community = server.community();
    mirel::test::ManualClock clock;
    community.setPaceClockForTesting(clock.clock());
    auto regular = community.userForTicket(*community.signInFrom("device-of-a-regular", "10.9.9.9"));
    regular->name = "常客";
    ASSERT_TRUE(community.updateUser(*regular));
    auto addressOf = [](int a) { return "10.7." + std::to_string(a / 250) + "." + std::to_string(a % 250); };
    for (int round = 0; round < 2; ++round) {
        for (int a = 0; a < 167; ++a) {
            for (int d = 0; d < Community::kNewUsersAtOnce; ++d) {
                auto signedIn = community.signInFrom("flood-" + std::to_string(a) + "-" + std::to_string(d), addressOf(a));
                ASSERT_TRUE(signedIn) << round << " " << a << " " << d << ": " << signedIn.error();
            }
        }
        clock.advance(std::chrono::milliseconds(std::chrono::hours(1)).count());
    }
    auto newcomer = community.signInFrom("a-newcomer", "10.6.0.1");
    ASSERT_TRUE(newcomer) << newcomer.error();
    ASSERT_TRUE(community.user(regular->id)) << "a regular of an address holding one place stays";
    EXPECT_EQ(community.user(regular->id)->name, "常客");
}

// A sign-in refused for a full table (both its users' uploads wait for their claims) spends none
// of its address's new users: refused more times than an address may make users at once, it makes
// one at once when a place frees.
TEST(UserTableTest, ASignInRefusedForAFullTableSpendsNoneOfTheAddressesNewUsers)
{
    Community community;
    mirel::test::ManualClock clock;
    community.setPaceClockForTesting(clock.clock());
    // Waiting uploads shield at most the places less a share: the table shrinks under them.
    community.setMaxDeviceUsersForTesting(4);
    for (const char* address : {"10.0.0.1", "10.0.0.2"}) {
        auto user = community.userForTicket(*community.signInFrom(std::string("device-") + address, address))->id;
        ASSERT_TRUE(community.storeUpload("up/" + std::string(address) + ".png", StoredPicture {"PNG", "image/png", address, user}));
    }
    community.setMaxDeviceUsersForTesting(2);
    for (int i = 0; i < 2 * Community::kNewUsersAtOnce; ++i) {
        auto refused = community.signInFrom("more-" + std::to_string(i), "10.0.0.1");
        ASSERT_FALSE(refused) << i;
        ASSERT_EQ(refused.error(), "服务器的用户已满，请稍后再试") << i;
    }
    community.setMaxDeviceUsersForTesting(2 + Community::kNewUsersAtOnce);
    for (int i = 0; i < Community::kNewUsersAtOnce - 1; ++i) // device-a was one of them
        ASSERT_TRUE(community.signInFrom("now-" + std::to_string(i), "10.0.0.1")) << i;
    EXPECT_EQ(community.signInFrom("one-too-many", "10.0.0.1").error(), "新用户太多了，请稍后再试");
}

// A table full of addresses of one place each (everyone at home): each holds the most, and a
// newcomer takes the place of whoever saved nothing, else of the one signed in longest ago, of any
// of them; the text order of their addresses never chooses. Here the regulars whose addresses sort
// first saved a name or signed in lately; those who saved nothing and have been away sort last.
TEST(UserTableTest, AddressesHoldingAsManyPlacesGiveTheIdleUserWhoSavedNothingFirst)
{
    Community community;
    mirel::test::ManualClock clock;
    community.setPaceClockForTesting(clock.clock());
    community.setMaxDeviceUsersForTesting(4);
    auto signIn = [&](const std::string& device, const std::string& address) {
        auto ticket = community.signInFrom(device, address);
        EXPECT_TRUE(ticket) << device;
        return ticket ? community.userForTicket(*ticket)->id : 0;
    };
    const std::int64_t idle = signIn("idle", "10.0.0.9");
    const std::int64_t older = signIn("older", "10.0.0.8");
    const std::int64_t named = signIn("named", "10.0.0.1");
    auto user = community.user(named);
    user->name = "常客";
    ASSERT_TRUE(community.updateUser(*user));
    const std::int64_t active = signIn("active", "10.0.0.2");
    signIn("idle", "10.0.0.9"); // the idle one signs in again: now "older" was signed in longest ago
    // Everyone's place was kept while the table had room.
    for (std::int64_t id : {idle, older, named, active})
        ASSERT_TRUE(community.user(id)) << id;

    signIn("newcomer-1", "10.0.0.5");
    EXPECT_FALSE(community.user(older)) << "the one signed in longest ago who saved nothing goes";
    EXPECT_TRUE(community.user(named)) << "a regular who saved a name stays while others who saved nothing may go";
    EXPECT_TRUE(community.user(active)) << "a user who signed in just now stays";
    EXPECT_TRUE(community.user(idle));
    // Then whoever of them saved nothing and signed in longest ago: "active" before "idle", who
    // signed in again since; "named" stays while anyone who saved nothing may go.
    signIn("newcomer-2", "10.0.0.6");
    EXPECT_FALSE(community.user(active));
    EXPECT_TRUE(community.user(idle));
    signIn("newcomer-3", "10.0.0.7");
    EXPECT_FALSE(community.user(idle));
    EXPECT_TRUE(community.user(named));
}

// Replies that are refused (empty, in a theme the writer does not follow, from a writer silenced
// there) change nothing and save nothing for their writers: more of them than the table has
// places, each from a new user of one of many addresses, and a new device still gets a ticket. The
// writer of a kept reply, alone at their address, stays.
TEST_F(ServerBoundsTest, RefusedRepliesKeepNobodyAndChangeNothing)
{
    Community& community = server.community();
    CommunityData& data = community.board();
    const std::int64_t topic = sample::kLongDiscussion;
    ASSERT_EQ(data.posts.at(topic).themeId, sample::kBigTheme);
    const auto author = community.userForTicket(community.signIn("device-of-a-writer"))->id;
    ASSERT_EQ(PostService::addComment(data, author, "10.0.0.1", topic, std::nullopt, 0, "", "写了一条回复")["rt"], 1);
    const std::size_t comments = data.comments.size();
    int withRecord = 0;
    for (std::size_t i = 0; i < Community::kMaxDeviceUsers + 100; ++i) {
        const std::size_t a = i / Community::kNewUsersAtOnce;
        const auto signedIn = community.signInFrom("refused-" + std::to_string(i), "10.5." + std::to_string(a / 250) + "." + std::to_string(a % 250));
        ASSERT_TRUE(signedIn) << "the table filled up after " << i;
        const std::string ticket = *signedIn;
        const auto user = community.userForTicket(ticket)->id;
        Json reply;
        switch (i % 3) {
        case 0:
            reply = PostService::addComment(data, user, "10.0.0.1", topic, std::nullopt, 0, "", "  ");
            break;
        case 1:
            reply = PostService::addComment(data, user, "10.0.0.1", topic, sample::kBigTheme, 0, "", "回复");
            break;
        default:
            ASSERT_TRUE(data.mute(sample::kBigTheme, user, 60'000));
            reply = PostService::addComment(data, user, "10.0.0.1", topic, std::nullopt, 0, "", "回复");
        }
        ASSERT_EQ(reply["rt"], 0) << i << reply.dump();
        withRecord += data.users.contains(user) ? 1 : 0;
    }
    EXPECT_EQ(withRecord, 0);
    EXPECT_EQ(data.comments.size(), comments);
    Json reply = signInOver(*clientFrom("127.0.0.4", server.port()), "a-device-after-the-refusals");
    ASSERT_EQ(reply["rt"], 1) << reply.dump();
    EXPECT_TRUE(community.userForTicket(reply.value("t", "")));
    EXPECT_TRUE(community.user(author));
}

std::string uploadReplyMessage(httplib::Client& client, const std::string& ticket, const std::string& bytes)
{
    Json reply = replyOf(client.Post("/storage/mobile/image/upload", {{"ticket", ticket}}, httplib::MultipartFormDataItems{{"image", bytes, "p.gif", "image/gif"}}));
    return reply.value("rt", -1) == 1 ? "stored" : reply.value("message", "");
}

// Frames of `frameSide` square on a screen of `side`, each cut short after its size.
std::string cutFrames(int side, int frameSide, int count)
{
    auto le = [](int v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; };
    std::string gif = "GIF89a" + le(side) + le(side) + std::string("\x80\x00\x00", 3) + std::string("\x00\x00\x00\xFF\xFF\xFF", 6);
    for (int i = 0; i < count; ++i)
        gif += std::string("\x2C", 1) + le(0) + le(0) + le(frameSide) + le(frameSide) + std::string("\x00\x02\x02\x44\x01\x00", 6);
    return gif + ";";
}

// Frames of 4000 x 4000 (each decoded whole, or each restoring the screen) that, with the screen
// itself, pass what a file of a few bytes may cost its check.
constexpr int kFramesPastTheBound = static_cast<int>(PostService::kCheckPixelsFloor / (4000 * 4000));

// An animation whose frames add up to more than one upload may cost is refused as too large
// before any is decoded, as is a picture over the size limits; a damaged one is said damaged.
TEST_F(ServerBoundsTest, UploadsOverTheLimitsAreToldTheyAreTooLarge)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::string said;
    } cases[] = {
        {"frames of 4000 x 4000 past the bound", cutFrames(4000, 4000, kFramesPastTheBound), PostService::kTooLarge},
        {"frames of 1 x 1 restoring a screen of 4000 x 4000 past the bound", screenBomb(4000, kFramesPastTheBound, true), PostService::kTooLarge},
        {"501 frames of 1 x 1", screenBomb(10, 501), PostService::kTooLarge},
        {"a frame wider than allowed", cutFrames(9000, 1, 1), PostService::kTooLarge},
        {"a damaged frame of a size allowed", cutFrames(100, 100, 1), "图片已损坏，请换一张"},
        {"a JPEG of thousands of empty scans", kit::test::progressiveJpegOfScans(40'000), "图片已损坏，请换一张"},
    };
    // Whatever ran before in the process, the peak from here on is this test's own.
    PostService::decodeAllowance().resetPeaksForTesting();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(uploadReplyMessage(*client, ticket, c.bytes), c.said);
    }
    EXPECT_LE(PostService::decodeAllowance().peakPixels(), 100 * 100 * 3) << "only the small ones were decoded";
}

// An everyday reaction GIF, mostly still as most are: a still backdrop with a small square
// moving across it, written by the app's own encoder (a few kilobytes).
std::string everydayAnimation(int width, int height, int frames)
{
    const kit::Bitmap backdrop = kit::test::makeBitmap(width, height, [&](int x, int y) { return x * 4 < width ? 0xFF3060A0u : y * 2 < height ? 0xFFE0C080u : 0xFF208040u; });
    const int side = std::min({16, width / 2, height / 2});
    const kit::Bitmap square = kit::test::makeBitmap(side, side, [](int, int) { return 0xFFFF0000u; });
    kit::GifFrameWriter writer(0, {});
    for (int i = 0; i < frames; ++i)
        EXPECT_TRUE(writer.add(backdrop, 0.04, square, (i * 3) % (width - side), (i * 2) % (height - side)));
    auto bytes = writer.finish();
    EXPECT_TRUE(bytes);
    return bytes ? *bytes : std::string();
}

// Everyday animations, whose frames together pass what keeping every frame would allow, are
// checked a frame at a time and kept; their share of the decodes is one frame's.
TEST_F(ServerBoundsTest, EverydayAnimationsAreKept)
{
    struct Case {
        int width, height, frames;
    } cases[] = {
        {640, 360, 150}, // 6 s at 25 frames a second
        {480, 480, 200},
        {10, 10, 500}, // as many frames as allowed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " x " + std::to_string(c.frames));
        const std::string gif = everydayAnimation(c.width, c.height, c.frames);
        EXPECT_LT(gif.size(), 200'000u);
        PostService::decodeAllowance().resetPeaksForTesting();
        EXPECT_EQ(uploadReplyMessage(*client, ticket, gif), "stored");
        EXPECT_LE(PostService::decodeAllowance().peakPixels(), 3 * c.width * c.height);
    }
}

// The frames of a GIF as its one frame was written: a recording of `count` whole frames, each
// the same, as a recorder that writes every frame whole makes of a still screen.
std::string wholeFrames(const kit::Bitmap& frame, int count)
{
    kit::GifFrameWriter writer(0, {});
    EXPECT_TRUE(writer.add(frame, 0.1));
    const std::string one = writer.finish().value();
    // The frame's blocks run from its first extension or image after the header and the global
    // colour table (and the loop block) to the trailer.
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(one[i]); };
    std::size_t i = 13 + ((at(10) & 0x80) ? 3u << ((at(10) & 0x07) + 1) : 0u);
    while (at(i) == 0x21 && at(i + 1) == 0xFF) { // application blocks: the loop count
        i += 2;
        while (at(i) != 0)
            i += at(i) + 1u;
        ++i;
    }
    EXPECT_EQ(one.back(), ';');
    std::string out = one.substr(0, i);
    for (int n = 0; n < count; ++n)
        out.append(one, i, one.size() - 1 - i);
    return out + ";";
}

// A screen of text-like lines, as a 1080p screen recording shows.
kit::Bitmap textScreen(int width, int height)
{
    return kit::test::makeBitmap(width, height, [](int x, int y) {
        const bool ink = (y % 28) < 14 && ((x / 7) * 2654435761u >> 7) % 5 != 0 && ((x * 31 + y * 17) % 11) < 6;
        return ink ? 0xFF202020u : 0xFFF4F4F4u;
    });
}

// What checking an animation may cost is paid for by its bytes: a 30-s 1080p screen recording
// passes whether its frames are whole or small, as do the largest ordinary animations, while a
// file whose bytes are few for the pixels it makes a reader touch (whole frames of one colour,
// frames restoring a large screen) is refused from its headers. The walk through the headers
// stops one frame past the frame limit, however many frames the file has.
TEST(UploadDeclarationTest, CheckingAnAnimationCostsWhatItsBytesPayFor)
{
    const kit::Bitmap screen = textScreen(1920, 1080);
    const kit::Bitmap blank = kit::test::makeBitmap(1920, 1080, [](int, int) { return 0xFFF4F4F4u; });
    struct Case {
        std::string name;
        std::string bytes;
        bool overLimits;
        int framesWalked;
    };
    std::vector<Case> cases = {
        {"a 30-s 1080p recording of whole frames", wholeFrames(screen, 300), false, 300},
        {"300 frames of 1440 x 1440 (1080p's pixels) in a few bytes each", cutFrames(1440, 1440, 300), true, 300},
        {"a 1080p recording of 300 whole frames of one colour", wholeFrames(blank, 300), false, 300},
        {"500 frames", screenBomb(10, 500), false, 500},
        {"20 000 frames", screenBomb(10, 20'000), true, 501},
        {"frames of 1 x 1 restoring a screen of 4000 x 4000, within the floor", screenBomb(4000, kFramesPastTheBound - 1, true), false, kFramesPastTheBound - 1},
        {"frames of 1 x 1 restoring a screen of 4000 x 4000, past it", screenBomb(4000, kFramesPastTheBound, true), true, kFramesPastTheBound},
        {"frames of 1 x 1 on a screen of 4000 x 4000", screenBomb(4000, 500), false, 500},
        {"a still picture", kit::PngCodec::encode(kit::Bitmap::make(8, 8)).value(), false, 0},
    };
    for (const auto& ordinary : kit::test::largestOrdinaryPictures()) {
        if (ordinary.ending == ".gif")
            cases.push_back({ordinary.name, ordinary.bytes, false, ordinary.frames});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " (" + std::to_string(c.bytes.size()) + " bytes)");
        const PostService::Declared declared = PostService::declared(c.bytes);
        EXPECT_EQ(declared.overLimits, c.overLimits);
        EXPECT_EQ(declared.framesWalked, c.framesWalked);
    }
}

// The largest ordinary animations the header check takes are taken whole: checked a frame at a
// time (one frame's share of the decodes), stored and served back byte for byte.
TEST_F(ServerBoundsTest, TheLargestOrdinaryAnimationsAreStored)
{
    for (const auto& ordinary : kit::test::largestOrdinaryPictures()) {
        if (ordinary.ending != ".gif")
            continue;
        SCOPED_TRACE(ordinary.name);
        PostService::decodeAllowance().resetPeaksForTesting();
        Json reply = replyOf(client->Post("/storage/mobile/image/upload", {{"ticket", ticket}},
            httplib::MultipartFormDataItems {{"image", ordinary.bytes, "p.gif", "image/gif"}}));
        ASSERT_EQ(reply.value("rt", -1), 1) << reply.dump();
        EXPECT_LE(PostService::decodeAllowance().peakPixels(), std::int64_t {3} * ordinary.width * ordinary.height);
        auto served = client->Get("/pic/" + reply.value("file_path", ""));
        ASSERT_TRUE(served);
        EXPECT_TRUE(served->body == ordinary.bytes);
    }
}

// An animation's small copy is cut from its first frame, decoded alone: a file whose later
// frames could not be read (or would cost far more) still gets its copy.
TEST_F(ServerBoundsTest, AnAnimationsCopyIsMadeFromItsFirstFrame)
{
    kit::Bitmap red = kit::Bitmap::make(40, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            red.row(y)[x * 4 + 2] = 0xFF, red.row(y)[x * 4 + 3] = 0xFF;
    std::string gif = *kit::GifEncoder::encode({red}, {0.1}, 0);
    ASSERT_EQ(gif.back(), ';');
    // A second frame whose data is cut off before the end.
    gif.pop_back();
    gif += std::string("\x2C\x00\x00\x00\x00\x28\x00\x28\x00\x00\x02\x02\x44", 13);
    server.community().storeUpload("up/cut.gif", StoredPicture{gif, "image/gif"});
    auto r = client->Get("/pic/up/cut.gif@" + std::string(PictureVariants::kSquareSuffix));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->get_header_value("Content-Type"), "image/jpeg");
}

} // namespace

namespace {

// Waiting clients are served in turn, by address first: an address that was just served waits
// behind one that was not, whichever came first, and within an address its users take turns.
TEST(DecodeAllowanceTest, WaitingClientsAreServedInTurnByAddressThenUser)
{
    DecodeAllowance allowance(DecodeAllowance::Limits{.pixels = 100, .running = 1, .waiting = 8, .waitSeconds = 30});
    const DecodeAllowance::Asker busyOne{"10.0.0.1", 1}, busyTwo{"10.0.0.1", 2}, newcomer{"10.0.0.2", 3};
    auto running = allowance.take(10, busyOne);
    ASSERT_TRUE(running);
    std::mutex mutex;
    std::vector<std::string> served;
    std::vector<std::future<bool>> waiters;
    // Each, once served, says so and lets the next in.
    auto queue = [&](const DecodeAllowance::Asker& asker, std::string name) {
        const int before = allowance.waiting();
        waiters.push_back(std::async(std::launch::async, [&, asker, name] {
            auto share = allowance.take(10, asker);
            std::scoped_lock lock(mutex);
            served.push_back(name);
            return static_cast<bool>(share);
        }));
        for (int k = 0; k < 2000 && allowance.waiting() == before; ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(allowance.waiting(), before + 1);
    };
    queue(busyOne, "1a");
    queue(busyOne, "1b");
    queue(busyTwo, "2a");
    queue(newcomer, "3a");
    { auto done = std::move(running); }
    for (auto& w : waiters)
        EXPECT_TRUE(w.get());
    // User 1 of the busy address was served last, so its user 2 comes before its second turn.
    EXPECT_EQ(served, (std::vector<std::string>{"3a", "2a", "1a", "1b"}));
}

// One address uploading with many users, holding every waiting place an address may: an upload
// from another address is served, not told the server is busy, each time it comes.
TEST_F(ServerBoundsTest, AnotherAddressesSmallUploadIsServedWhileOneAddressFloodsWithManyUsers)
{
    kit::Bitmap frame = kit::Bitmap::make(3000, 3000);
    const std::string slow = *kit::GifEncoder::encode({frame}, {0.1}, 0); // 9 million pixels to decode
    const std::string small = *kit::PngCodec::encode(kit::Bitmap::make(8, 8));
    auto& allowance = PostService::decodeAllowance();
    const int places = DecodeAllowance::Limits{}.waitingPerAddress;
    std::atomic<bool> stop{false};
    std::vector<std::future<void>> flood;
    for (int i = 0; i < DecodeAllowance::Limits{}.waiting + 8; ++i) {
        const std::string user = server.community().signIn("flooding-user-" + std::to_string(i));
        flood.push_back(std::async(std::launch::async, [&, user] {
            auto own = clientFrom("127.0.0.1", server.port());
            while (!stop)
                uploadReplyMessage(*own, user, slow);
        }));
    }
    EXPECT_TRUE(waitUntilWaitingPlacesAreTaken(allowance, places)) << "the flood never filled its address's waiting places";
    const std::string bystander = server.community().signIn("device-of-a-bystander-elsewhere");
    auto elsewhere = clientFrom("127.0.0.2", server.port());
    std::vector<std::string> said;
    for (int i = 0; i < 4; ++i)
        said.push_back(uploadReplyMessage(*elsewhere, bystander, small));
    stop = true;
    for (auto& f : flood)
        f.get();
    EXPECT_EQ(said, std::vector<std::string>(4, "stored"));
}

// Past the table's bound, a new device from another address takes the place of a user of the
// address that holds the most (of the addresses holding as many): those who saved nothing first,
// then the longest signed in, who takes everything they added with them (their avatar's picture
// too); a writer's reply stays. Users of an address holding fewer stay, whatever they saved.
TEST_F(ServerBoundsTest, ANewDeviceTakesThePlaceOfTheAddressHoldingTheMostAndWhatTheyAddedGoesWithThem)
{
    Community& community = server.community();
    CommunityData& data = community.board();
    mirel::test::ManualClock clock;
    community.setPaceClockForTesting(clock.clock());
    community.setMaxDeviceUsersForTesting(8);
    // The server's own address: the fixture's user, then one who added through every route, a
    // writer, two named ones and three who saved nothing.
    const auto fixtureUser = community.userForTicket(ticket)->id;
    const std::string heldTicket = community.signIn("device-held");
    const auto held = community.userForTicket(heldTicket)->id;
    const auto author = community.userForTicket(community.signIn("device-author"))->id;
    Json wrote = PostService::addComment(data, author, "10.0.0.8", sample::kLongDiscussion, std::nullopt, 0, "", "留下的回复");
    ASSERT_EQ(wrote["rt"], 1) << wrote.dump();
    std::vector<std::int64_t> named;
    for (const char* device : {"device-named-1", "device-named-2"}) {
        auto user = community.userForTicket(community.signIn(device));
        user->name = std::string("起名") + device;
        ASSERT_TRUE(community.updateUser(*user));
        named.push_back(user->id);
    }
    std::vector<std::int64_t> unsaved;
    for (int i = 0; i < 3; ++i)
        unsaved.push_back(community.userForTicket(community.signIn("device-unsaved-" + std::to_string(i)))->id);
    const std::string ownAvatar = "up/" + std::to_string(community.nextId()) + ".png";
    ASSERT_TRUE(community.storeUpload(ownAvatar, StoredPicture {"PNG", "image/png", "10.0.0.9", held}));
    ASSERT_EQ(PostService::setAvatar(data, held, ownAvatar)["rt"], 1);
    const std::int64_t duel = sample::kLongDuel, theme = data.posts.at(duel).themeId;
    const std::int64_t reply = data.posts.at(duel).comments.front();
    for (const Json& added : {ThreadService::like(data, held, "10.0.0.9", theme, duel, 0, false, true),
             ThreadService::like(data, held, "10.0.0.9", theme, duel, reply, true, true), ThemeService::follow(data, held, "10.0.0.9", sample::kCrowdTheme),
             PostService::blockUser(data, held, "10.0.0.9", std::to_string(author)), PostService::blockPicture(data, held, "10.0.0.9", "art/photo/7.png"),
             PostService::report(data, held, "10.0.0.9", duel, "1", "举报"),
             ThemeService::apply(data, held, "10.0.0.9", {"名字", "1", "介绍", "主题", "理由"})})
        ASSERT_EQ(added["rt"], 1) << added.dump();
    ASSERT_GT(data.ledger().ofUser(held), 0u);

    // Three newcomers from another address: the three who saved nothing go, the fixture's first.
    auto client = clientFrom("127.0.0.5", server.port());
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(signInOver(*client, "newcomer-" + std::to_string(i))["rt"], 1) << i;
    EXPECT_FALSE(community.user(fixtureUser));
    EXPECT_FALSE(community.user(unsaved[0]));
    EXPECT_FALSE(community.user(unsaved[1]));
    EXPECT_TRUE(community.user(unsaved[2]));
    // From a third, whose users name themselves: the last who saved nothing, then the longest
    // signed in of those who saved.
    auto namedFromThird = [&](const std::string& device) {
        auto signedIn = community.signInFrom(device, "10.0.0.6");
        if (!signedIn)
            return false;
        auto user = community.userForTicket(*signedIn);
        user->name = "起名" + device;
        return community.updateUser(*user);
    };
    ASSERT_TRUE(namedFromThird("third-0"));
    EXPECT_FALSE(community.user(unsaved[2]));
    EXPECT_TRUE(community.user(held));
    ASSERT_TRUE(namedFromThird("third-1"));
    EXPECT_FALSE(community.user(held));
    EXPECT_FALSE(community.userForTicket(heldTicket));
    EXPECT_FALSE(community.hasPicture(ownAvatar));
    EXPECT_FALSE(data.posts.at(duel).likes.contains(held));
    EXPECT_FALSE(data.comments.at(reply).likes.contains(held));
    const auto& members = data.themes.at(sample::kCrowdTheme).members;
    EXPECT_EQ(std::find(members.begin(), members.end(), held), members.end());
    EXPECT_FALSE(data.reports.contains({held, duel}));
    EXPECT_FALSE(data.applications.contains(held));
    EXPECT_FALSE(data.users.contains(held));
    EXPECT_EQ(data.ledger().ofUser(held), 0u);
    EXPECT_EQ(data.ledger().ofAddress("10.0.0.9"), 0u);
    // The server's address and the newcomers' hold three places each, both the most: of either,
    // the newcomer who saved nothing goes before the writer who did.
    const std::size_t repliesBefore = data.comments.size();
    ASSERT_TRUE(namedFromThird("third-2"));
    EXPECT_TRUE(community.user(author));
    // Now the server's address and the third hold three each, all of whom saved something: the
    // longest signed in goes, the writer, whose reply stays.
    ASSERT_TRUE(namedFromThird("third-3"));
    EXPECT_FALSE(community.user(author));
    EXPECT_TRUE(data.comments.contains(wrote["id"].get<std::int64_t>())) << "a dropped writer's reply stays";
    EXPECT_EQ(data.comments.size(), repliesBefore);
    // The server's address holds two places now: its named users stay while a newcomer of the
    // second address takes one of the third's, which holds the most.
    ASSERT_EQ(signInOver(*client, "newcomer-3")["rt"], 1);
    for (std::int64_t id : named)
        EXPECT_TRUE(community.user(id)) << id;
    // A device whose user went signs in as a new one.
    EXPECT_TRUE(community.signInFrom("device-held", "10.0.0.7"));
}

// A new user uploads the photos of a first post; ten thousand sign-ups from 334 other addresses
// follow, over an hour, after which that user's session is idle: the uploads still waiting keep the
// user, and the post with them is accepted.
TEST_F(ServerBoundsTest, ANewUsersWaitingUploadsOutlastTenThousandSignUps)
{
    Community& community = server.community();
    mirel::test::ManualClock clock;
    community.setPaceClockForTesting(clock.clock());
    community.setClockForTesting(clock.clock());
    UploadRoom room = Community::defaultUploadRoom();
    room.unclaimedFor = std::chrono::hours(2); // longer than the hour of sign-ups
    community.setUploadRoomForTesting(room);
    const std::string ticket = community.signIn("device-of-a-new-user");
    std::string pics;
    for (std::uint32_t colour : {0xFF102030u, 0xFF405060u, 0xFF708090u}) {
        auto png = kit::PngCodec::encode(kit::test::makeBitmap(8, 8, [&](int, int) { return colour; })).value();
        Json stored = replyOf(client->Post("/storage/mobile/image/upload", {{"ticket", ticket}}, httplib::MultipartFormDataItems {{"image", png, "p.png", "image/png"}}));
        ASSERT_EQ(stored["rt"], 1) << stored.dump();
        pics += (pics.empty() ? "" : ",") + stored["file_path"].get<std::string>();
    }
    int refusedSignUps = 0;
    for (int i = 0; i < 10'000; ++i) {
        clock.advance(360); // an hour in all
        const int a = i / Community::kNewUsersAtOnce;
        refusedSignUps += community.signInFrom("sign-up-" + std::to_string(i), "10.4." + std::to_string(a / 250) + "." + std::to_string(a % 250)) ? 0 : 1;
    }
    EXPECT_EQ(refusedSignUps, 0) << "an address holding more made room each time";
    ASSERT_TRUE(community.userForTicket(ticket));
    Json posted = replyOf(client->Post("/api/theme/" + std::to_string(sample::kBigTheme) + "/topic/add", {{"ticket", ticket}},
        "title=t&content=c&bbs_type=1&pics=" + pics, "application/x-www-form-urlencoded"));
    EXPECT_EQ(posted["rt"], 1) << posted.dump();
}

// Every app on the machine shares the loopback address: once its devices fill the whole table, its
// own new devices are still let in, for a day, each taking the place of the one of its users who
// saved nothing and signed in longest ago; a user who saved a name stays while such users remain.
TEST(UserTableTest, AnAddressHoldingEveryPlaceLetsItsOwnNewDevicesIn)
{
    Community community;
    mirel::test::ManualClock clock;
    community.setPaceClockForTesting(clock.clock());
    community.setClockForTesting(clock.clock());
    constexpr std::size_t kPlaces = 40;
    community.setMaxDeviceUsersForTesting(kPlaces);
    std::vector<std::int64_t> users;
    for (std::size_t i = 0; i < kPlaces; ++i) {
        clock.advance(20'000);
        auto signedIn = community.signInFrom("device-" + std::to_string(i), "127.0.0.1");
        ASSERT_TRUE(signedIn) << i;
        users.push_back(community.userForTicket(*signedIn)->id);
    }
    auto named = community.user(users[0]);
    named->name = "常客";
    ASSERT_TRUE(community.updateUser(*named));
    const std::size_t full = community.userCount();
    for (int i = 0; i < 288; ++i) { // one every five minutes, for a day
        clock.advance(5 * 60 * 1000);
        auto signedIn = community.signInFrom("new-device-" + std::to_string(i), "127.0.0.1");
        ASSERT_TRUE(signedIn) << i << ": " << signedIn.error();
        if (i + 1 < static_cast<int>(kPlaces)) {
            EXPECT_FALSE(community.user(users[static_cast<std::size_t>(i) + 1])) << i << ": the longest signed in who saved nothing goes first";
            EXPECT_TRUE(community.user(users[0])) << i << ": the one who saved a name stays while others may go";
        }
    }
    EXPECT_EQ(community.userCount(), full);
    EXPECT_TRUE(community.user(users[0]));
}

// Over the upload route: the users an address's waiting uploads shield are held to its share of
// the places (the places over one more than the addresses holding places or with uploads
// waiting). An upload past it is
// refused when it arrives, in words the app shows, and nothing stored changes; one from a user
// shielded already is stored while the address is within its share. Newcomers then take the
// places nobody shields, from the address holding the most, their own too. When more addresses
// hold places the share shrinks: an address over it can renew none of its shields, which end with
// their waits, and the uploads it was answered for are kept until then.
TEST_F(ServerBoundsTest, WaitingUploadsShieldTheirUsersWithinTheirAddressesShareOfThePlaces)
{
    Community& community = server.community();
    mirel::test::ManualClock clock;
    community.setPaceClockForTesting(clock.clock());
    community.setClockForTesting(clock.clock());
    // The fixture's user holds one place at the server's own address: with two more addresses,
    // three hold places and each may shield 10 / 4 = 2 users.
    community.setMaxDeviceUsersForTesting(10);
    const std::string png = kit::PngCodec::encode(kit::test::makeBitmap(1, 1, [](int, int) { return 0xFF336699u; })).value();
    struct Holder {
        std::unique_ptr<httplib::Client> client;
        std::vector<std::string> tickets;
    };
    Holder a {clientFrom("127.0.0.2", server.port()), {}}, b {clientFrom("127.0.0.3", server.port()), {}};
    for (Holder* holder : {&a, &b}) {
        for (int i = 0; i < 4; ++i) {
            Json signedIn = signInOver(*holder->client, "device-" + std::to_string(holder == &a) + "-" + std::to_string(i));
            ASSERT_EQ(signedIn["rt"], 1) << signedIn.dump();
            holder->tickets.push_back(signedIn["t"]);
        }
    }
    const auto idOf = [&](const std::string& ticket) { return community.userForTicket(ticket)->id; };
    std::vector<std::int64_t> aUsers;
    for (const std::string& t : a.tickets)
        aUsers.push_back(idOf(t));
    for (Holder* holder : {&a, &b}) {
        ASSERT_EQ(uploadReplyMessage(*holder->client, holder->tickets[0], png), "stored");
        ASSERT_EQ(uploadReplyMessage(*holder->client, holder->tickets[1], png), "stored");
        const std::size_t waiting = community.unclaimedUploads();
        EXPECT_EQ(uploadReplyMessage(*holder->client, holder->tickets[2], png), PostService::kAddressWaitingFull);
        EXPECT_EQ(community.unclaimedUploads(), waiting) << "a refused upload stores nothing";
        EXPECT_EQ(uploadReplyMessage(*holder->client, holder->tickets[1], png), "stored") << "a shielded user's next photo";
    }
    // The table has one place left: then newcomers from a third address take the places nobody
    // shields of the addresses holding the most, a's and b's, then their own.
    auto newcomers = clientFrom("127.0.0.4", server.port());
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(signInOver(*newcomers, "newcomer-" + std::to_string(i))["rt"], 1) << i;
    EXPECT_TRUE(community.user(aUsers[0]));
    EXPECT_TRUE(community.user(aUsers[1]));
    EXPECT_FALSE(community.user(aUsers[2]));
    EXPECT_FALSE(community.user(aUsers[3]));
    // Four addresses hold places now: a share of 10 / 5 = 2 still, which a holds; with a fifth
    // address it is one, and a's shielded users can renew nothing.
    ASSERT_EQ(signInOver(*clientFrom("127.0.0.5", server.port()), "one-more")["rt"], 1);
    EXPECT_EQ(uploadReplyMessage(*a.client, a.tickets[0], png), PostService::kAddressWaitingFull);
    // Their uploads were answered as stored: they wait out their 30 minutes, and the users with
    // them, whoever comes.
    clock.advance(std::chrono::milliseconds(Community::kUnclaimedFor).count() - 1);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(signInOver(*newcomers, "later-" + std::to_string(i))["rt"], 1) << i;
    EXPECT_TRUE(community.user(aUsers[0]));
    EXPECT_TRUE(community.user(aUsers[1]));
    // Their waits over, a shields within the smaller share.
    clock.advance(1);
    EXPECT_EQ(uploadReplyMessage(*a.client, a.tickets[1], png), "stored");
    EXPECT_EQ(uploadReplyMessage(*a.client, a.tickets[0], png), PostService::kAddressWaitingFull);
    // A shielded user signing in elsewhere frees none of it: the uploads are counted by the address
    // they came from.
    ASSERT_EQ(signInOver(*clientFrom("127.0.0.7", server.port()), "device-1-1")["rt"], 1);
    EXPECT_EQ(uploadReplyMessage(*a.client, a.tickets[0], png), PostService::kAddressWaitingFull);
}


// An upload's decode runs outside the lock, after its sender was signed in: a newcomer may take
// the sender's place meanwhile (nothing shields them before their upload is given room). Their
// upload is then refused when it is to be stored, not answered as stored for a user nobody can
// sign in as any more, whose claim can never come and whose room stays held until its wait ends.
TEST(UserTableTest, AnUploadWhoseSenderWasDroppedWhileItDecodedIsNotStored)
{
    Community community;
    mirel::test::ManualClock clock;
    community.setPaceClockForTesting(clock.clock());
    community.setMaxDeviceUsersForTesting(1);
    const auto sender = community.userForTicket(*community.signInFrom("device-decoding", "10.0.0.1"))->id;
    ASSERT_TRUE(community.signInFrom("device-newcomer", "10.0.0.2")); // takes the sender's place
    ASSERT_FALSE(community.user(sender));
    Community::StoreRefusal why = Community::StoreRefusal::NoRoom;
    EXPECT_FALSE(community.storeUpload("up/dropped.png", StoredPicture {"PNG", "image/png", "10.0.0.1", sender}, &why));
    EXPECT_EQ(why, Community::StoreRefusal::SenderGone);
    EXPECT_EQ(community.unclaimedUploads(), 0u);
}

// Addresses coming one after another each shield within the share of their moment (the places
// over one more than the addresses with a stake then), and those shares sum past the places: 12/2
// + 12/3 + 12/4 > 12. The users shielded together still leave a share of the places to turn over,
// so a newcomer from yet another address is let in while the uploads wait.
TEST(UserTableTest, AddressesComingInTurnCannotShieldEveryPlaceTogether)
{
    Community community;
    mirel::test::ManualClock clock;
    community.setPaceClockForTesting(clock.clock());
    community.setClockForTesting(clock.clock());
    community.setMaxDeviceUsersForTesting(12);
    int device = 0;
    std::size_t refused = 0;
    // Each address signs its users in, then sends an upload for each, as many as are stored.
    for (const auto& [address, users] : std::vector<std::pair<std::string, int>> {{"10.0.0.1", 6}, {"10.0.0.2", 4}, {"10.0.0.3", 2}}) {
        std::vector<std::int64_t> ids;
        for (int i = 0; i < users; ++i) {
            clock.advance(60'000);
            auto signedIn = community.signInFrom("device-" + std::to_string(++device), address);
            ASSERT_TRUE(signedIn) << address << " " << i << ": " << signedIn.error();
            ids.push_back(community.userForTicket(*signedIn)->id);
        }
        for (std::int64_t id : ids) {
            Community::StoreRefusal why = Community::StoreRefusal::NoRoom;
            if (!community.storeUpload("up/" + std::to_string(id) + ".png", StoredPicture {"PNG", "image/png", address, id}, &why)) {
                EXPECT_EQ(why, Community::StoreRefusal::AddressWaitingFull);
                ++refused;
            }
        }
    }
    auto newcomer = community.signInFrom("device-newcomer", "10.0.0.9");
    EXPECT_TRUE(newcomer) << (newcomer ? "" : newcomer.error()) << " (" << refused << " uploads refused)";
}

} // namespace
