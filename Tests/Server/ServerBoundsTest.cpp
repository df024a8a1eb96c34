#include "Kit/Graphics/GifEncoder.h"
#include "Kit/Graphics/PngCodec.h"
#include "Server/CommunityData.h"
#include "Server/DecodeAllowance.h"
#include "Server/PostService.h"
#include "Server/SampleServer.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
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

// A GIF whose screen is `side` pixels square and whose one frame is `frameSide` square, its
// data a single clear code and the end code (a frame cut short: only its size is read).
std::string frameBomb(int side, int frameSide)
{
    auto le = [](int v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; };
    std::string gif = "GIF89a" + le(side) + le(side) + std::string("\x80\x00\x00", 3) + std::string("\x00\x00\x00\xFF\xFF\xFF", 6);
    gif += std::string("\x2C", 1) + le(0) + le(0) + le(frameSide) + le(frameSide) + std::string("\x00\x02\x02\x44\x01\x00", 6);
    return gif + ";";
}

TEST_F(ServerBoundsTest, DevicesMakeABoundedNumberOfUsersAndTheOldestTicketlessGoFirst)
{
    Community& community = server.community();
    // An author, a user who lost every ticket, and one still signed in, before the flood.
    const std::string authorTicket = community.signIn("device-author");
    const auto author = community.userForTicket(authorTicket)->id;
    community.keepUser(author);
    const std::string revoked = community.signIn("device-revoked");
    const auto ticketless = community.userForTicket(revoked)->id;
    community.revokeTicket(revoked);
    const std::string heldTicket = community.signIn("device-held");
    const auto held = community.userForTicket(heldTicket)->id;
    const std::size_t before = community.userCount();
    for (std::size_t i = 0; i < Community::kMaxDeviceUsers; ++i)
        ASSERT_FALSE(community.signIn("flood-" + std::to_string(i)).empty());
    EXPECT_LE(community.userCount(), before + Community::kMaxDeviceUsers - 4); // the fixture's and the three above are among them
    EXPECT_TRUE(community.user(author));
    EXPECT_FALSE(community.user(ticketless)) << "the ticketless one went first";
    EXPECT_FALSE(community.user(held)) << "then the oldest";
    EXPECT_FALSE(community.userForTicket(heldTicket));
    EXPECT_TRUE(community.userForTicket(authorTicket));
    // A device whose user went signs in as a new one.
    EXPECT_FALSE(community.signIn("device-held").empty());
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

TEST(DecodeAllowanceTest, AClientFloodingTheQueueNeverKeepsAnotherOut)
{
    DecodeAllowance allowance(DecodeAllowance::Limits{.pixels = 100, .running = 1, .waiting = 2, .waitSeconds = 30});
    constexpr std::int64_t flooder = 1, bystander = 2;
    auto running = allowance.take(10, flooder);
    ASSERT_TRUE(running);
    std::vector<std::future<bool>> flood;
    for (int i = 0; i < 2; ++i) {
        flood.push_back(std::async(std::launch::async, [&] { return static_cast<bool>(allowance.take(10, flooder)); }));
        for (int k = 0; k < 1000 && allowance.waiting() <= i; ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(allowance.waiting(), 2);
    // The flooder's next is told at once; the bystander takes the place of its newest waiter.
    EXPECT_FALSE(allowance.take(10, flooder));
    auto bystanderTurn = std::async(std::launch::async, [&] { return static_cast<bool>(allowance.take(10, bystander)); });
    EXPECT_FALSE(flood[1].get());
    EXPECT_EQ(allowance.waiting(), 2);
    { auto done = std::move(running); }
    EXPECT_TRUE(bystanderTurn.get());
    EXPECT_TRUE(flood[0].get());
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

// One client keeps every waiting place of the decode allowance taken with uploads that are slow
// to decode; another client's small upload is still stored, not told the server is busy.
TEST_F(ServerBoundsTest, AnotherClientsSmallUploadIsServedWhileOneFloods)
{
    kit::Bitmap frame = kit::Bitmap::make(3000, 3000);
    const std::string slow = *kit::GifEncoder::encode({frame}, {0.1}, 0); // 9 million pixels to decode
    const std::string small = *kit::PngCodec::encode(kit::Bitmap::make(8, 8));
    const std::string bystander = server.community().signIn("device-of-a-bystander");
    auto upload = [&](const std::string& ticket, const std::string& bytes, const std::string& name) {
        httplib::Client own("127.0.0.1", server.port());
        own.set_read_timeout(60, 0);
        auto r = own.Post("/storage/mobile/image/upload", {{"ticket", ticket}}, httplib::MultipartFormDataItems{{"image", bytes, name, "image/gif"}});
        if (!r)
            return Json();
        auto parsed = kit::parseJson(r->body);
        return parsed ? *parsed : Json();
    };
    auto& allowance = PostService::decodeAllowance();
    const int places = DecodeAllowance::Limits{}.waiting;
    std::atomic<bool> stop{false};
    std::vector<std::future<void>> flood;
    for (int i = 0; i < places + 6; ++i)
        flood.push_back(std::async(std::launch::async, [&] {
            while (!stop)
                upload(ticket, slow, "slow.gif");
        }));
    bool full = false;
    for (int i = 0; i < 3000 && !full; ++i) {
        full = allowance.waiting() >= places;
        if (!full)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(full) << "the flood never filled the waiting places";
    Json reply = upload(bystander, small, "small.png");
    stop = true;
    for (auto& f : flood)
        f.get();
    EXPECT_EQ(reply["rt"], 1) << reply.dump();
}

} // namespace
