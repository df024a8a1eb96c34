#include "Server/CommunityData.h"
#include "Server/DecodeAllowance.h"
#include "Server/PostService.h"
#include "Server/SampleServer.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <future>
#include <thread>

using namespace mirel::server;
using kit::Json;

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
    EXPECT_EQ(server.community().board().reports[0].examName, "second");
}

// A GIF whose few bytes declare a large screen and many one-pixel frames: each frame costs the
// whole screen once decoded.
std::string screenBomb(int side, int frames)
{
    auto le = [](int v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; };
    std::string gif = "GIF89a" + le(side) + le(side) + std::string("\x80\x00\x00", 3) + std::string("\x00\x00\x00\xFF\xFF\xFF", 6);
    for (int i = 0; i < frames; ++i)
        gif += std::string("\x2C", 1) + le(0) + le(0) + le(1) + le(1) + std::string("\x00\x02\x02\x44\x01\x00", 6);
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
