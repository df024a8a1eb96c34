#include "Kit/Graphics/JpegCodec.h"
#include "Kit/Graphics/PngCodec.h"
#include "Server/CommunityData.h"
#include "Server/PictureVariants.h"
#include "Server/PostService.h"
#include "Server/SampleIds.h"
#include "Server/SampleServer.h"
#include "Support/ManualClock.h"
#include "Support/PictureSupport.h"
#include "Support/ReplyJson.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <functional>
#include <memory>
#include <regex>

using namespace mirel::server;
using kit::Json;
namespace sample = mirel::server::sample;

// What users write, and who may name what:
// - An upload waits for its own uploader's claim or its 30 minutes, whatever anyone else does: a
//   post, a reply, an avatar or a block names only the seed's pictures, posted ones and the
//   writer's own uploads; another user's upload is answered exactly as a missing one is. Its
//   address carries 128 random bits, so no one else can find it.
// - Posts and replies are paced by user and by address (a person replying every two seconds is
//   never refused), and what they hold in all is bounded; a refusal changes nothing, and nothing
//   accepted is dropped.
// - A camera photo of 24, 48 or 64 megapixels, and a panorama of any side, posts: it is checked,
//   and its copies made, from a read at a reduced size; its file is kept as sent.

namespace {

Json form(httplib::Client& client, const std::string& path, const std::string& ticket, const std::string& body)
{
    return mirel::test::replyJson(client.Post(path, {{"ticket", ticket}}, body, "application/x-www-form-urlencoded"));
}

class WritingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_GT(server.start(0), 0);
        client = std::make_unique<httplib::Client>("127.0.0.1", server.port());
        client->set_read_timeout(60, 0);
    }
    std::string signIn(const std::string& device) { return server.community().signIn(device); }
    Json upload(const std::string& ticket, const std::string& bytes, const std::string& type = "image/png")
    {
        return mirel::test::replyJson(client->Post("/storage/mobile/image/upload", {{"ticket", ticket}},
            httplib::MultipartFormDataItems {{"image", bytes, "a", type}}));
    }
    Json setAvatar(const std::string& ticket, const std::string& address) { return form(*client, "/api/user/avatar", ticket, "avatar_url=" + address); }
    Json post(const std::string& ticket, const std::string& pics)
    {
        return form(*client, "/api/theme/" + std::to_string(sample::kBigTheme) + "/topic/add", ticket, "title=t&content=c&bbs_type=1&pics=" + pics);
    }
    Json reply(const std::string& ticket, const std::string& urls, const std::string& content = "")
    {
        return form(*client, "/api/bbs/post/" + std::to_string(sample::kLongDiscussion) + "/comment", ticket, "urls=" + urls + "&content=" + content);
    }
    Json block(const std::string& ticket, const std::string& address) { return form(*client, "/api/user/block/emotion", ticket, "block_url=" + address); }
    int status(const std::string& path)
    {
        auto r = client->Get("/pic/" + path);
        return r ? r->status : -1;
    }

    SampleServer server;
    std::unique_ptr<httplib::Client> client;
};

std::string smallPng(std::uint32_t colour)
{
    return kit::PngCodec::encode(kit::test::makeBitmap(8, 8, [&](int, int) { return colour; })).value();
}

// Someone else naming a user's waiting upload, in each way a picture is named, is answered
// exactly as a missing picture is and changes nothing; its uploader then posts it, after which it
// is public. Beside them, the ordinary users: the uploader's own upload and a seed picture as
// avatars, a post of 8 pictures of one's own.
TEST_F(WritingTest, AWaitingUploadIsNamedOnlyByItsUploader)
{
    const std::string owner = signIn("device-of-the-uploader"), other = signIn("device-of-another");
    Json stored = upload(owner, smallPng(0xFF112233));
    ASSERT_EQ(stored["rt"], 1) << stored.dump();
    const std::string path = stored["file_path"];
    EXPECT_TRUE(std::regex_match(path, std::regex("up/[0-9]+-[0-9a-f]{32}\\.png"))) << path;
    EXPECT_EQ(stored["full_url"], server.community().pictureBase() + path);
    Json again = upload(owner, smallPng(0xFF112233));
    EXPECT_NE(again["file_path"], path) << "the same bytes again get an address of their own";
    const std::string missing = "up/1-00000000000000000000000000000000.png";
    const std::size_t waiting = server.community().unclaimedUploads();

    struct Naming {
        const char* name;
        std::function<Json(const std::string& ticket, const std::string& address)> nameIt;
    } namings[] = {
        {"an avatar", [&](const std::string& t, const std::string& a) { return setAvatar(t, a); }},
        {"a post", [&](const std::string& t, const std::string& a) { return post(t, a); }},
        {"a reply", [&](const std::string& t, const std::string& a) { return reply(t, a); }},
        {"a block", [&](const std::string& t, const std::string& a) { return block(t, a); }},
    };
    for (const Naming& n : namings) {
        SCOPED_TRACE(n.name);
        for (const std::string& named : {path, stored["full_url"].get<std::string>()}) {
            Json refused = n.nameIt(other, named);
            EXPECT_EQ(refused["rt"], 0);
            EXPECT_EQ(refused, n.nameIt(other, missing)) << "answered as a missing picture is";
        }
        EXPECT_EQ(server.community().unclaimedUploads(), waiting) << "its wait goes on";
        EXPECT_EQ(status(path), 200) << "its address is what lets it be read";
    }
    EXPECT_EQ(server.community().user(server.community().userForTicket(other)->id)->avatar, "");

    // Its uploader names it; once posted, it is anyone's to name.
    ASSERT_EQ(post(owner, path)["rt"], 1);
    EXPECT_EQ(setAvatar(other, path)["rt"], 1);

    // Ordinary users are never refused: their own upload or a seed picture as avatar, and a post
    // of 8 of their own pictures.
    const std::string third = signIn("device-of-an-ordinary-user");
    Json own = upload(third, smallPng(0xFF445566));
    EXPECT_EQ(setAvatar(third, own["full_url"])["rt"], 1);
    EXPECT_EQ(setAvatar(third, "art/face/7.png")["rt"], 1);
    std::string eight;
    for (std::uint32_t i = 0; i < 8; ++i) {
        Json each = upload(third, smallPng(0xFF000000 | (i * 0x1010)));
        ASSERT_EQ(each["rt"], 1) << each.dump();
        eight += (eight.empty() ? "" : ",") + each["file_path"].get<std::string>();
    }
    Json eightPosted = post(third, eight);
    EXPECT_EQ(eightPosted["rt"], 1) << eightPosted.dump();
}

using PaceClock = mirel::test::ManualClock;

class WritingPaceTest : public ::testing::Test {
protected:
    void SetUp() override { community.setPaceClockForTesting(clock.clock()); }
    std::int64_t user(const std::string& device) { return community.userForTicket(community.signIn(device))->id; }
    Json replyAs(std::int64_t who, const std::string& address, const std::string& content = "回复", const std::string& urls = "")
    {
        return PostService::addComment(data, who, address, sample::kLongDiscussion, std::nullopt, 0, urls, content);
    }

    Community community;
    CommunityData& data = community.board();
    PaceClock clock;
};

// A person replying every two seconds for over half an hour is never refused; one replying as
// fast as answered is held to the pace, and each refusal stores nothing; a reply refused for
// another reason spends none of the pace.
TEST_F(WritingPaceTest, APersonReplyingEveryTwoSecondsIsNeverRefusedAndAFloodIsPaced)
{
    const std::int64_t person = user("device-of-a-person");
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(replyAs(person, "10.0.0.1")["rt"], 1) << "reply " << i;
        clock.advance(2000);
    }

    const std::int64_t flooder = user("device-of-a-flooder");
    for (int i = 0; i < Community::kWritesAtOnce; ++i)
        EXPECT_EQ(PostService::addComment(data, flooder, "10.0.0.2", sample::kLongDiscussion, std::nullopt, 0, "up/1-x.png", "")["rt"], 0);
    for (int i = 0; i < Community::kWritesAtOnce; ++i)
        ASSERT_EQ(replyAs(flooder, "10.0.0.2")["rt"], 1) << "refusals for another reason spent nothing: " << i;
    const std::size_t comments = data.comments.size(), written = data.ledger().total();
    for (int i = 0; i < 100; ++i) {
        Json refused = replyAs(flooder, "10.0.0.2");
        ASSERT_EQ(refused["rt"], 0);
        ASSERT_EQ(refused["message"], PostService::kTooFast);
    }
    EXPECT_EQ(data.comments.size(), comments);
    EXPECT_EQ(data.ledger().total(), written);
    clock.advance(static_cast<std::int64_t>(Community::kWriteSeconds * 1000));
    EXPECT_EQ(replyAs(flooder, "10.0.0.2")["rt"], 1);
    EXPECT_EQ(replyAs(flooder, "10.0.0.2")["message"], PostService::kTooFast);
}

// Twenty users of one address (an office, or every app on loopback) post at once; many users of
// one address writing as fast as answered are paced by the address too.
TEST_F(WritingPaceTest, TwentyUsersOfOneAddressPostAtOnceAndTheAddressIsPaced)
{
    std::vector<std::int64_t> users;
    for (int i = 0; i < 40; ++i)
        users.push_back(user("device-" + std::to_string(i)));
    for (int i = 0; i < 20; ++i) {
        Json posted = PostService::addPost(data, users[i], "10.0.0.1", sample::kBigTheme, "标题", "内容", "art/face/7.png", 1);
        ASSERT_EQ(posted["rt"], 1) << posted.dump();
    }
    int accepted = 20;
    for (int round = 0; round < 3; ++round) {
        for (std::int64_t who : users) {
            Json replied = replyAs(who, "10.0.0.1");
            accepted += replied["rt"] == 1 ? 1 : 0;
            if (replied["rt"] != 1) {
                EXPECT_EQ(replied["message"], CommunityData::kAddressTooFast) << "none of them wrote too fast; their address did";
            }
        }
    }
    EXPECT_EQ(accepted, Community::kAddressWritesAtOnce);
    EXPECT_EQ(replyAs(user("device-elsewhere"), "10.0.0.2")["rt"], 1) << "another address is not held back";
}

// Past the bound on what posts and replies hold, a new one is refused in the envelope and
// nothing already accepted goes; the refusal stores nothing.
TEST_F(WritingPaceTest, WhatIsWrittenIsBoundedInTotalAndNothingAcceptedIsDropped)
{
    std::string text; // a reply of the longest, 1 000 Chinese characters
    for (int i = 0; i < 1000; ++i)
        text += "字";
    const std::size_t each = CommunityData::writeCost({text}, {});
    Ledger::Bounds bounds = Ledger::kBounds;
    bounds.total = (each + bounds.addressCost) * 25 + each / 2; // each from an address of its own
    data.ledger().setBounds(bounds);
    std::vector<std::int64_t> kept;
    for (int i = 0; i < 25; ++i) {
        Json accepted = replyAs(user("device-" + std::to_string(i)), "10.0.1." + std::to_string(i), text);
        ASSERT_EQ(accepted["rt"], 1) << accepted.dump();
        kept.push_back(accepted["id"]);
    }
    const std::size_t comments = data.comments.size(), posts = data.posts.size();
    const std::int64_t writer = user("device-past-the-bound");
    for (const Json& refused : {replyAs(writer, "10.0.2.1", text),
             PostService::addPost(data, writer, "10.0.2.1", sample::kBigTheme, "标题", text, "art/face/7.png", 1)}) {
        EXPECT_EQ(refused["rt"], 0);
        EXPECT_EQ(refused["message"], CommunityData::kFull);
    }
    EXPECT_EQ(data.comments.size(), comments);
    EXPECT_EQ(data.posts.size(), posts);
    EXPECT_LE(data.ledger().total(), bounds.total);
    EXPECT_EQ(replyAs(writer, "10.0.2.1", "短")["rt"], 1) << "what still fits is taken";
    for (std::int64_t id : kept)
        EXPECT_EQ(data.comments.at(id).content, text);
}

std::string longText(int characters)
{
    std::string text;
    for (int i = 0; i < characters; ++i)
        text += "字";
    return text;
}

// An address's share bounds what it adds in a day, not all its users ever wrote: 50 users of one
// address (an office, or every app on loopback), each replying 100 characters every 10 minutes for
// two days, are never refused, though they write more than the share in all; a new user of that
// address writes too. At the pace allowed, the address meets its share within the day, and has it
// again the next.
TEST_F(WritingPaceTest, FiftyUsersOfOneAddressWriteForTwoDaysWithinItsShare)
{
    std::vector<std::int64_t> office;
    for (int i = 0; i < 50; ++i)
        office.push_back(user("office-" + std::to_string(i)));
    const std::string text = longText(100);
    std::size_t written = 0;
    for (int n = 0; n < 2 * 24 * 6 * 50; ++n) { // one of the 50 every 12 s: each every 10 minutes
        clock.advance(12'000);
        Json reply = replyAs(office[static_cast<std::size_t>(n) % 50], "10.0.0.1", text);
        ASSERT_EQ(reply["rt"], 1) << n << ": " << reply.dump();
        ASSERT_LE(data.ledger().ofAddress("10.0.0.1"), Ledger::kBounds.addressShare);
        written += CommunityData::writeCost({text}, {});
    }
    EXPECT_GT(written, Ledger::kBounds.addressShare) << "more than the share in all";
    EXPECT_EQ(replyAs(user("office-new"), "10.0.0.1", text)["rt"], 1);

    // Writing long replies as fast as the paces allow, it meets its share, said as such; a day on
    // it writes again.
    const std::string longest = longText(1000);
    Json refused;
    for (int n = 0; n < 20'000 && refused.is_null(); ++n) {
        clock.advance(300);
        Json reply = replyAs(office[static_cast<std::size_t>(n) % 50], "10.0.0.1", longest);
        if (reply["rt"] != 1 && reply["message"] != CommunityData::kAddressTooFast && reply["message"] != PostService::kTooFast)
            refused = reply;
    }
    EXPECT_EQ(refused["message"], CommunityData::kAddressFull) << refused.dump();
    clock.advance(24 * 3600 * 1000);
    EXPECT_EQ(replyAs(office.front(), "10.0.0.1", longest)["rt"], 1);
}

// A burst of 2 200 addresses never seen before, each writing five of the longest replies, adds
// what is kept for each newcomer and the first-come part, no more: past that they are told so, and
// users whose addresses have been around for more than the hour are never refused.
TEST_F(WritingPaceTest, ABurstOfNewAddressesCannotTakeTheRoomOfThoseAround)
{
    const std::string longest = longText(1000);
    std::vector<std::pair<std::int64_t, std::string>> around;
    for (int i = 0; i < 20; ++i) {
        around.emplace_back(user("around-" + std::to_string(i)), "10.3.0." + std::to_string(i));
        ASSERT_EQ(replyAs(around.back().first, around.back().second, "早")["rt"], 1);
    }
    clock.advance(2 * 3600 * 1000);
    std::size_t accepted = 0, told = 0;
    for (int a = 0; a < 2200; ++a) {
        const std::int64_t who = user("burst-" + std::to_string(a));
        const std::string address = "10.4." + std::to_string(a / 250) + "." + std::to_string(a % 250);
        for (int i = 0; i < 5; ++i) {
            Json reply = replyAs(who, address, longest);
            if (reply["rt"] == 1) {
                ++accepted;
                continue;
            }
            ASSERT_EQ(reply["message"], CommunityData::kNewcomersFull) << reply.dump();
            ++told;
        }
        ASSERT_LE(data.ledger().ofNewcomers(), 2 * Ledger::kBounds.newcomersPart);
        if (a % 100 == 0) {
            for (const auto& [who, where] : around)
                ASSERT_EQ(replyAs(who, where, longest)["rt"], 1) << "one who has been around was refused";
        }
        clock.advance(1000);
    }
    EXPECT_GT(told, 0u);
    EXPECT_GT(accepted * CommunityData::writeCost({longest}, {}), Ledger::kBounds.newcomersPart * 9 / 10) << "the part was used";
}

// A JPEG as a camera makes it, of `width` x `height` (a smooth picture, so it stays small).
std::string cameraJpeg(int width, int height)
{
    auto bitmap = kit::test::makeBitmap(width, height, [&](int x, int y) {
        return 0xFF000000u | (static_cast<std::uint32_t>(x * 255 / width) << 16) | (static_cast<std::uint32_t>(y * 255 / height) << 8) | 0x40u;
    });
    return kit::JpegCodec::encode(bitmap, 0.8).value();
}

// The frame header's marker turned to another kind (0xC2 progressive), the sizes kept.
std::string withFrameMarker(std::string jpeg, unsigned char marker)
{
    const std::size_t at = jpeg.find("\xFF\xC0");
    EXPECT_NE(at, std::string::npos);
    jpeg[at + 1] = static_cast<char>(marker);
    return jpeg;
}

// Everyday camera photos (24 and 64 megapixels) and panoramas (sides past what a picture read
// whole may have) are stored unchanged and post, read at a reduced size within a small share of
// the decode allowance; their small copies are made. A header declaring such a size with no data
// after it is still refused, and a progressive one of that size, which would be read whole, is
// too large, as is a header whose reduced read would still pass a frame.
TEST_F(WritingTest, CameraPhotosAndPanoramasPostAndTheirLiesAreRefused)
{
    const std::string ticket = signIn("device-of-a-photographer");
    for (auto [width, height] : {std::pair {6000, 4000}, std::pair {9248, 6936}, std::pair {12000, 1000}, std::pair {16000, 4000}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        const std::string photo = cameraJpeg(width, height);
        ASSERT_LE(photo.size(), PostService::kMaxUploadBytes);
        const std::int64_t eighth = static_cast<std::int64_t>((width + 7) / 8) * ((height + 7) / 8);
        PostService::decodeAllowance().resetPeaksForTesting();
        Json stored = upload(ticket, photo, "image/jpeg");
        ASSERT_EQ(stored["rt"], 1) << stored.dump();
        EXPECT_LE(PostService::decodeAllowance().peakPixels(), 3 * eighth) << "read at 1/8";
        EXPECT_EQ(server.community().picture(stored["file_path"])->bytes, photo) << "kept as sent";
        auto copy = client->Get("/pic/" + stored["file_path"].get<std::string>() + "@" + PictureVariants::kSquareSuffix);
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->status, 200);
        // Its copy is read at the smallest size whose shorter side still fills the square.
        const int shorter = std::min(width, height);
        const int copyEighths = shorter / 8 >= PictureVariants::kSquareSide ? 8 : shorter / 4 >= PictureVariants::kSquareSide ? 4 : 2;
        EXPECT_LE(PostService::decodeAllowance().peakPixels(), 3 * std::max(eighth, std::int64_t {width / copyEighths} * (height / copyEighths)))
            << "its copy reduced too";
        EXPECT_EQ(post(ticket, stored["file_path"])["rt"], 1);

        const std::string header = photo.substr(0, photo.find("\xFF\xDA") + 14);
        EXPECT_EQ(upload(ticket, header, "image/jpeg")["message"], "图片已损坏，请换一张");
        EXPECT_EQ(upload(ticket, withFrameMarker(photo, 0xC2), "image/jpeg")["message"], PostService::kTooLarge);
    }
    // The largest sequential photo read through (16 320 x 12 240) is within the limits, its
    // header alone damaged; an eighth of 32 000 x 32 000 is as large as a frame may be, but its
    // own pixels are past what is read through, as 33 000 x 33 000's eighth is past a frame.
    const std::string small = cameraJpeg(64, 64);
    const std::string largestHeader = kit::test::pictureDeclaring(small, 16320, 12240);
    EXPECT_EQ(upload(ticket, largestHeader.substr(0, largestHeader.find("\xFF\xDA") + 14), "image/jpeg")["message"], "图片已损坏，请换一张");
    const std::string frameEdgeHeader = kit::test::pictureDeclaring(small, 32000, 32000);
    EXPECT_EQ(upload(ticket, frameEdgeHeader.substr(0, frameEdgeHeader.find("\xFF\xDA") + 14), "image/jpeg")["message"], PostService::kTooLarge);
    EXPECT_EQ(upload(ticket, kit::test::pictureDeclaring(small, 33000, 33000), "image/jpeg")["message"], PostService::kTooLarge);
}

// A sequential JPEG's own pixels have one cap wherever it is read through (the app's cells,
// viewer, tiles and keys, and this check): the largest photo a phone camera makes posts and has
// its small copy, and a real photo past the cap, every byte of it sound, is refused as too large,
// never said to be damaged.
TEST_F(WritingTest, ASequentialPhotoPastTheCapIsTooLargeNotDamaged)
{
    const std::string ticket = signIn("device-of-a-panorama-maker");
    const kit::DecodeLimits limits;
    struct Case {
        const char* name;
        int width, height;
        bool posts;
    };
    const Case cases[] = {
        {"16320 x 12240, the largest camera photo", 16320, 12240, true},
        {"20480 x 9800 past the cap", 20480, 9800, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(static_cast<std::int64_t>(c.width) * c.height <= limits.maxSequentialJpegPixels, c.posts);
        const std::string photo = kit::test::plainJpeg(c.width, c.height, 0x3070B0);
        ASSERT_FALSE(photo.empty());
        ASSERT_LE(photo.size(), PostService::kMaxUploadBytes);
        Json stored = upload(ticket, photo, "image/jpeg");
        if (!c.posts) {
            EXPECT_EQ(stored["message"], PostService::kTooLarge) << stored.dump();
            continue;
        }
        ASSERT_EQ(stored["rt"], 1) << stored.dump();
        auto copy = client->Get("/pic/" + stored["file_path"].get<std::string>() + "@" + PictureVariants::kSquareSuffix);
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->status, 200);
    }
}

} // namespace
