#include "Kit/Core/Files.h"
#include "Kit/Graphics/PngCodec.h"
#include "Server/CommunityData.h"
#include "Server/PictureVariants.h"
#include "Server/PostService.h"
#include "Server/SampleServer.h"
#include "Support/ChildProcess.h"
#include "Support/NoSyncs.h"
#include "Support/PictureSupport.h"
#include "Support/ReplyJson.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <random>
#include <set>
#include <thread>

#include <sys/stat.h>

using namespace mirel::server;
using kit::Json;
namespace fs = std::filesystem;

// The promise of the uploads waiting for a post: an upload answered as stored is kept until a
// post, a reply or an avatar claims it, or until it has been unclaimed for 30 minutes; nothing
// else removes it. One that finds no room is refused at once and changes nothing stored. A
// claimed picture that nothing names any more (no post, reply or avatar: a replaced avatar's
// old picture) is removed, and only then.

namespace {

constexpr std::chrono::seconds kWait = Community::kUnclaimedFor;

// A clock the tests move by hand, shared with the store.
class HandClock {
public:
    PictureStore::Clock clock() const
    {
        return [seconds = m_seconds] { return std::chrono::steady_clock::time_point {} + std::chrono::seconds(seconds->load()); };
    }
    void advance(std::chrono::seconds by) { *m_seconds += by.count(); }
    std::int64_t seconds() const { return m_seconds->load(); }

private:
    std::shared_ptr<std::atomic<std::int64_t>> m_seconds = std::make_shared<std::atomic<std::int64_t>>(1'000'000);
};

// The picture files in a store's folder.
std::size_t pictureFilesIn(const fs::path& folder)
{
    std::size_t count = 0;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec))
        count += entry.path().extension() == ".pic" ? 1 : 0;
    return count;
}

// A PNG of noise that weighs about `bytes` (it does not compress), different for each `seed`.
std::string noisePng(std::size_t bytes, unsigned seed)
{
    const int side = std::max(4, static_cast<int>(std::sqrt(static_cast<double>(bytes) / 4)));
    std::mt19937 random(seed);
    auto bitmap = kit::test::makeBitmap(side, side, [&](int, int) { return 0xFF000000u | (random() & 0xFFFFFFu); });
    return kit::PngCodec::encode(bitmap).value();
}

std::unique_ptr<httplib::Client> poolClientFrom(const std::string& address, int port)
{
    auto client = std::make_unique<httplib::Client>("127.0.0.1", port);
    client->set_interface(address);
    client->set_read_timeout(60, 0);
    return client;
}

Json poolReply(const httplib::Result& r)
{
    return mirel::test::replyJson(r);
}

std::string joined(const std::vector<std::string>& paths)
{
    std::string out;
    for (const std::string& path : paths)
        out += (out.empty() ? "" : ",") + path;
    return out;
}

// Many interleavings of posters and flooders, each a seeded random schedule, against a model of
// the promise. Sizes are the real ones scaled down (a kilobyte for a megabyte) with a room to
// match, so the room fills, the clock passes the wait now and then, and it all runs fast.
// Posters change their avatars now and then, to a picture of their own, one another's avatar, one
// of a post, a flooder's or one that is gone; and now and then put another user's waiting upload
// in a post. Only their own uploads and posted pictures may be named: another's upload is
// refused as a missing one is, and its wait goes on untouched.
TEST(UploadPoolTest, EveryAcknowledgedUploadIsKeptUntilClaimedOrItsWaitEndsWhateverTheSchedule)
{
    mirel::test::NoSyncs noSyncs; // the files' syncs are not what is tested here, and they are slow
    constexpr std::size_t kUnit = 1024;
    const UploadRoom room {650 * kUnit, 200, 120 * kUnit, 30, kWait};
    int accepted = 0, refusedForRoom = 0, postersRefused = 0, expired = 0, refusedAsExpired = 0;
    int avatarsSet = 0, avatarsRefused = 0, avatarsRemoved = 0, replacedButNamed = 0, othersRefused = 0;
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Community community;
        HandClock clock;
        community.setClockForTesting(clock.clock());
        community.setUploadRoomForTesting(room);
        CommunityData& data = community.board();
        const std::int64_t theme = data.themes.begin()->first;
        std::mt19937 random(seed);

        struct Upload {
            std::string address;
            std::int64_t user = 0;
            std::string bytes;
            std::int64_t since = 0;
            bool claimed = false;
            bool posted = false;
        };
        std::map<std::string, Upload> model; // what the promise says is there
        std::map<std::int64_t, std::string> avatars; // by user
        std::vector<std::string> gone;               // every picture the model let go
        struct Poster {
            std::string address;
            std::int64_t user = 0;
            std::vector<std::string> paths;
        };
        std::vector<Poster> posters;
        for (int i = 0; i < 3; ++i) {
            auto ticket = community.signIn("poster-" + std::to_string(i));
            posters.push_back({"10.0.0." + std::to_string(i + 1), community.userForTicket(ticket)->id, {}});
        }
        std::vector<Poster> flooders;
        for (int i = 0; i < 4; ++i) {
            auto ticket = community.signIn("flooder-" + std::to_string(i));
            flooders.push_back({"10.1.0." + std::to_string(i + 1), community.userForTicket(ticket)->id, {}});
        }

        auto alive = [&](const Upload& u) { return u.claimed || clock.seconds() - u.since < kWait.count(); };
        auto forgetExpired = [&] {
            expired += static_cast<int>(std::erase_if(model, [&](const auto& entry) {
                if (alive(entry.second))
                    return false;
                gone.push_back(entry.first);
                return true;
            }));
        };
        auto named = [&](const std::string& path) {
            return std::any_of(avatars.begin(), avatars.end(), [&](const auto& entry) { return entry.second == path; });
        };
        // A poster makes a picture its avatar: its own, another's avatar, any picture there is, or
        // one that is gone.
        auto changeAvatar = [&](Poster& poster) {
            std::string path;
            const unsigned pick = random() % 8;
            if (pick < 3 && !poster.paths.empty()) {
                // The poster's newest upload was meant for the avatar, not the post.
                path = poster.paths.back();
                poster.paths.pop_back();
            } else if (pick < 5 && !avatars.empty()) {
                path = std::next(avatars.begin(), static_cast<long>(random() % avatars.size()))->second;
            } else if (pick < 7 && !model.empty()) {
                path = std::next(model.begin(), static_cast<long>(random() % model.size()))->first;
            } else if (!gone.empty()) {
                path = gone[random() % gone.size()];
            } else {
                path = "up/" + std::to_string(community.nextId()) + ".jpg";
            }
            // Expired uploads stay in the model until an upload removes them, as in the store.
            auto it = model.find(path);
            const bool there = it != model.end() && alive(it->second);
            const bool mayName = there && (it->second.posted || it->second.user == poster.user);
            if (there && !mayName)
                ++othersRefused;
            Json reply = PostService::setAvatar(data, poster.user, path);
            EXPECT_EQ(reply["rt"], mayName ? 1 : 0) << path << " " << reply.dump();
            if (!mayName) {
                ++avatarsRefused;
                EXPECT_EQ(reply["message"], "头像图片不存在，请重新上传");
                return;
            }
            ++avatarsSet;
            it->second.claimed = true;
            const std::string before = std::exchange(avatars[poster.user], path);
            if (before.empty() || before == path)
                return;
            auto old = model.find(before);
            ASSERT_NE(old, model.end()) << "an avatar's picture stays while it names it: " << before;
            if (old->second.posted || named(before)) {
                ++replacedButNamed;
            } else {
                model.erase(old);
                gone.push_back(before);
                ++avatarsRemoved;
            }
            EXPECT_EQ(community.hasPicture(before), model.contains(before)) << before;
        };
        // Whether the model has room for an upload, by the rule.
        auto fits = [&](const std::string& address, std::size_t bytes) {
            std::size_t count = 0, total = 0, mine = 0, mineBytes = 0;
            for (const auto& [path, u] : model) {
                if (u.claimed)
                    continue;
                ++count;
                total += u.bytes.size();
                mine += u.address == address ? 1 : 0;
                mineBytes += u.address == address ? u.bytes.size() : 0;
            }
            return count + 1 <= room.count && total + bytes <= room.bytes && mine + 1 <= room.shareCount && mineBytes + bytes <= room.shareBytes;
        };
        auto upload = [&](const Poster& from) -> std::optional<std::string> {
            const std::string& address = from.address;
            const std::string path = "up/" + std::to_string(community.nextId()) + ".jpg";
            std::string bytes(std::uniform_int_distribution<std::size_t>(kUnit, 10 * kUnit)(random), 'j');
            bytes.replace(0, path.size(), path); // each picture its own bytes
            forgetExpired();
            const bool shouldFit = fits(address, bytes.size());
            const bool stored = community.storeUpload(path, StoredPicture {bytes, "image/jpeg", address, from.user});
            EXPECT_EQ(stored, shouldFit) << path;
            if (stored)
                model[path] = Upload {address, from.user, bytes, clock.seconds()};
            else
                ++refusedForRoom;
            // The store holds exactly what the model says.
            std::size_t unclaimed = 0, unclaimedBytes = 0;
            for (const auto& [p, u] : model) {
                unclaimed += u.claimed ? 0 : 1;
                unclaimedBytes += u.claimed ? 0 : u.bytes.size();
            }
            EXPECT_EQ(community.unclaimedUploads(), unclaimed);
            EXPECT_EQ(community.unclaimedBytes(), unclaimedBytes);
            EXPECT_EQ(community.hasPicture(path), stored);
            return stored ? std::optional(path) : std::nullopt;
        };

        for (int step = 0; step < 900; ++step) {
            // On disk too, now and then (a folder of a thousand files is slow to list): no
            // refusal left a file, and every wait that ended took its file with it.
            if (step % 16 == 0) {
                EXPECT_EQ(pictureFilesIn(community.pictureFolder()), model.size()) << "step " << step;
            }
            clock.advance(std::chrono::seconds(std::uniform_int_distribution<int>(0, 10)(random)));
            if (random() % 400 == 0)
                clock.advance(kWait + std::chrono::seconds(1));
            // Each poster acts twice as often as each flooder.
            const std::size_t actor = random() % (2 * posters.size() + flooders.size());
            if (actor >= 2 * posters.size()) {
                upload(flooders[actor - 2 * posters.size()]);
                continue;
            }
            Poster& poster = posters[actor / 2];
            if (random() % 8 == 0) {
                changeAvatar(poster);
                continue;
            }
            if (poster.paths.size() < 20) {
                // A refused picture is sent again on the poster's next turn, as a user would.
                if (auto path = upload(poster))
                    poster.paths.push_back(*path);
                else
                    ++postersRefused;
                continue;
            }
            // Now and then a poster slips in someone else's waiting upload (a flooder's, another
            // poster's): the whole post is refused as if it were missing, and that upload waits on.
            std::optional<std::string> others;
            if (random() % 4 == 0) {
                for (const auto& [p, u] : model) {
                    if (u.user != poster.user && !u.claimed && alive(u) && random() % 8 == 0) {
                        others = p;
                        break;
                    }
                }
            }
            if (others)
                poster.paths.push_back(*others);
            const bool allThere = !others && std::all_of(poster.paths.begin(), poster.paths.end(), [&](const std::string& p) {
                auto it = model.find(p);
                return it != model.end() && alive(it->second);
            });
            Json reply = PostService::addPost(data, poster.user, poster.address, theme, "t", "c", joined(poster.paths), 3);
            EXPECT_EQ(reply["rt"], allThere ? 1 : 0) << reply.dump();
            if (allThere) {
                ++accepted;
                for (const std::string& p : poster.paths)
                    model[p].claimed = model[p].posted = true;
            } else {
                ++(others ? othersRefused : refusedAsExpired);
                EXPECT_EQ(reply["message"], "图片不存在，请重新上传");
            }
            poster.paths.clear();
        }
        upload(flooders[0]); // which removes what waited too long
        EXPECT_EQ(pictureFilesIn(community.pictureFolder()), model.size());
        for (const auto& [path, u] : model) {
            auto stored = community.picture(path);
            ASSERT_TRUE(stored) << path;
            EXPECT_EQ(stored->bytes, u.bytes) << path;
        }
        for (const std::string& path : gone)
            EXPECT_FALSE(community.hasPicture(path)) << path;
        for (const Poster& poster : posters)
            EXPECT_EQ(community.user(poster.user)->avatar, avatars.contains(poster.user) ? avatars[poster.user] : "");
    }
    // The schedules reached every part of the rule.
    EXPECT_GT(accepted, 20);
    EXPECT_GT(refusedForRoom, 100);
    EXPECT_GT(postersRefused, 10);
    EXPECT_GT(expired, 100);
    EXPECT_GT(refusedAsExpired, 0);
    EXPECT_GT(avatarsSet, 200);
    EXPECT_GT(avatarsRefused, 20);
    EXPECT_GT(avatarsRemoved, 100);
    EXPECT_GT(replacedButNamed, 20);
    EXPECT_GT(othersRefused, 50);
}

// The promise of the disk bound: an upload is stored only if the uploads' files on disk, waiting
// or claimed, stay within the bound with it, in all and for the address that sent it; one that
// would pass either is refused and nothing stored changes, and a file that goes (its wait ended,
// nothing names it any more, its write failed) gives its bytes back. Many seeded schedules of
// uploads from a few addresses, claims, avatars let go, failed writes and time passing, against a
// model: every refusal is exactly one the model says passes a bound, so both sides of each are
// met (an upload that fills a bound to the byte is stored).
TEST(UploadPoolTest, StoredBytesStayWithinTheDiskBoundWhateverTheSchedule)
{
    constexpr std::size_t kShare = 10'000, kTotal = 24'000;
    const std::vector<std::string> addresses {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4"};
    int stored = 0, refusedInAll = 0, refusedForTheAddress = 0, filledToTheByte = 0, gaveBack = 0;
    for (unsigned seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        auto opened = PictureStore::open(std::nullopt);
        ASSERT_TRUE(opened);
        PictureStore& store = **opened;
        HandClock clock;
        store.setClock(clock.clock());
        store.setRoom(UploadRoom {std::size_t {1} << 40, 1'000'000, std::size_t {1} << 40, 1'000'000, kWait});
        store.setDiskBound(DiskBound {kTotal, kShare});
        std::mt19937 random(seed);
        struct Kept {
            std::string address;
            std::size_t bytes = 0;
            std::int64_t since = 0;
            bool claimed = false, whileNamed = false;
        };
        std::map<std::string, Kept> model;
        auto onDisk = [&](const std::string* address) {
            std::size_t sum = 0;
            for (const auto& [path, kept] : model)
                sum += !address || kept.address == *address ? kept.bytes : 0;
            return sum;
        };
        // The store lets uploads past their wait go before it reserves room, and when told to.
        auto expire = [&] {
            std::erase_if(model, [&](const auto& entry) {
                const bool gone = !entry.second.claimed && !entry.second.whileNamed && clock.seconds() - entry.second.since >= kWait.count();
                gaveBack += gone;
                return gone;
            });
        };
        for (int step = 0; step < 600; ++step) {
            const int what = static_cast<int>(random() % 10);
            if (what < 6) {
                expire();
                const std::string& address = addresses[random() % addresses.size()];
                // Sizes that now and then fill a bound to the byte.
                const std::size_t leftForAddress = kShare - std::min(kShare, onDisk(&address)), leftInAll = kTotal - std::min(kTotal, onDisk(nullptr));
                std::size_t bytes = 1 + random() % 3000;
                if (random() % 4 == 0)
                    bytes = std::max<std::size_t>(1, std::min(leftForAddress, leftInAll) + random() % 2);
                const bool overAll = onDisk(nullptr) + bytes > kTotal, overAddress = onDisk(&address) + bytes > kShare;
                PictureStore::Refusal why = PictureStore::Refusal::Room;
                auto reservation = store.reserveUpload(address, 1, bytes, &why);
                if (overAll || overAddress) {
                    EXPECT_FALSE(reservation) << bytes << " from " << address;
                    EXPECT_EQ(why, overAll ? PictureStore::Refusal::Disk : PictureStore::Refusal::AddressDisk);
                    ++(overAll ? refusedInAll : refusedForTheAddress);
                    continue;
                }
                ASSERT_TRUE(reservation) << bytes << " from " << address;
                filledToTheByte += onDisk(nullptr) + bytes == kTotal || onDisk(&address) + bytes == kShare;
                if (random() % 8 == 0) { // its file could not be written
                    store.release(*reservation);
                    ++gaveBack;
                    continue;
                }
                const std::string path = "up/" + std::to_string(step) + ".png";
                store.commit(*reservation, path, PictureFacts {"image/png", address, 1});
                model[path] = Kept {address, bytes, clock.seconds()};
                ++stored;
            } else if (what < 8 && !model.empty()) {
                auto it = std::next(model.begin(), static_cast<long>(random() % model.size()));
                if (!it->second.claimed && !it->second.whileNamed && random() % 2) {
                    store.claim(it->first);
                    it->second.claimed = true;
                } else if (!it->second.claimed && !it->second.whileNamed) {
                    store.claimWhileNamed(it->first);
                    it->second.whileNamed = true;
                } else if (it->second.whileNamed) {
                    EXPECT_TRUE(store.removeUnnamed(it->first)); // its avatar changed
                    model.erase(it);
                    ++gaveBack;
                }
            } else {
                clock.advance(std::chrono::seconds(random() % 900));
                store.removeExpired();
                expire();
            }
            ASSERT_EQ(store.storedBytes(), onDisk(nullptr)) << "step " << step;
            for (const std::string& address : addresses)
                ASSERT_EQ(store.storedBytesOf(address), onDisk(&address)) << address << ", step " << step;
            ASSERT_LE(store.storedBytes(), kTotal);
        }
    }
    // Every kind of step was met, on both sides of both bounds.
    EXPECT_GT(stored, 500);
    EXPECT_GT(refusedInAll, 20);
    EXPECT_GT(refusedForTheAddress, 20);
    EXPECT_GT(filledToTheByte, 20);
    EXPECT_GT(gaveBack, 100);
}

class UploadPoolServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_GT(server.start(0), 0);
        client = poolClientFrom("127.0.0.1", server.port());
        headers = {{"ticket", server.community().signIn("device-of-the-pool-tests")}};
        theme = std::to_string(server.community().board().themes.begin()->first);
    }
    Json upload(httplib::Client& from, const httplib::Headers& as, const std::string& png)
    {
        return poolReply(from.Post("/storage/mobile/image/upload", as, httplib::MultipartFormDataItems {{"image", png, "a.png", "image/png"}}));
    }
    Json post(const std::vector<std::string>& paths, const httplib::Headers& as)
    {
        return poolReply(client->Post("/api/theme/" + theme + "/topic/add", as, "title=t&content=c&bbs_type=3&pics=" + joined(paths),
            "application/x-www-form-urlencoded"));
    }
    int status(const std::string& path)
    {
        auto r = client->Get("/pic/" + path);
        return r ? r->status : -1;
    }
    Json setAvatar(const std::string& address, const httplib::Headers& as)
    {
        return poolReply(client->Post("/api/user/avatar", as, "avatar_url=" + address, "application/x-www-form-urlencoded"));
    }

    SampleServer server;
    std::unique_ptr<httplib::Client> client;
    httplib::Headers headers;
    std::string theme;
};

// An upload that would overrun the room or its address's share is refused in the app's envelope,
// and nothing stored changes; once a post claims what filled it, the same upload is stored.
TEST_F(UploadPoolServerTest, AnUploadWithoutRoomIsRefusedAndChangesNothing)
{
    Community& community = server.community();
    const std::string png = noisePng(2000, 1);
    const std::size_t big = 100 * 1024 * 1024;
    const std::int64_t poster = community.userForTicket(headers.find("ticket")->second)->id;
    struct Case {
        const char* name;
        const char* filler; // the address whose three uploads of 1000 bytes fill it
        UploadRoom room;
    } cases[] = {
        {"the room full by count", "10.0.0.9", {big, 3, big, 10, kWait}},
        {"the room full by bytes", "10.0.0.9", {3000 + png.size() - 1, 10, big, 10, kWait}},
        {"the address's share full by count", "127.0.0.1", {big, 10, big, 3, kWait}},
        {"the address's share full by bytes", "127.0.0.1", {big, 10, 3000 + png.size() - 1, 10, kWait}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        community.setUploadRoomForTesting(c.room);
        std::vector<std::string> filled;
        for (int i = 0; i < 3; ++i) {
            filled.push_back("up/" + std::to_string(community.nextId()) + ".png");
            ASSERT_TRUE(community.storeUpload(filled.back(), StoredPicture {std::string(1000, 'f'), "image/png", c.filler, poster}));
        }
        const std::size_t uploads = community.unclaimedUploads(), bytes = community.unclaimedBytes();
        const std::size_t files = pictureFilesIn(community.pictureFolder());

        Json refused = upload(*client, headers, png);
        EXPECT_EQ(refused["rt"], 0);
        EXPECT_EQ(refused["message"], PostService::kBusy);
        EXPECT_EQ(community.unclaimedUploads(), uploads);
        EXPECT_EQ(community.unclaimedBytes(), bytes);
        EXPECT_EQ(pictureFilesIn(community.pictureFolder()), files);
        for (const std::string& path : filled)
            EXPECT_EQ(status(path), 200) << path;

        ASSERT_EQ(post(filled, headers)["rt"], 1);
        Json stored = upload(*client, headers, png);
        ASSERT_EQ(stored["rt"], 1) << stored.dump();
        EXPECT_EQ(community.picture(stored["file_path"].get<std::string>())->bytes, png);
        ASSERT_EQ(post({stored["file_path"]}, headers)["rt"], 1);
    }
}

// One address's uploads stop at its share of the disk and all of them at the whole bound, each
// said as such, and nothing stored changes: a post claiming them gives nothing back (they stay
// on disk), and another address still stores up to the whole.
TEST_F(UploadPoolServerTest, UploadsStopAtTheirAddresssShareOfTheDiskAndAllAtTheBound)
{
    Community& community = server.community();
    const std::string png = noisePng(2000, 7);
    community.setDiskBound(DiskBound {3 * png.size(), 2 * png.size()});
    auto from = [&](const std::string& address) { return poolClientFrom(address, server.port()); };
    const auto first = from("127.0.0.1"), second = from("127.0.0.2"), third = from("127.0.0.3");
    std::vector<std::string> mine;
    for (int i = 0; i < 2; ++i) { // the share, filled to the byte
        Json stored = upload(*first, headers, png);
        ASSERT_EQ(stored["rt"], 1) << stored.dump();
        mine.push_back(stored["file_path"]);
    }
    const std::size_t files = pictureFilesIn(community.pictureFolder());
    Json refused = upload(*first, headers, png);
    EXPECT_EQ(refused["rt"], 0);
    EXPECT_EQ(refused["message"], PostService::kAddressDiskFull);
    ASSERT_EQ(post(mine, headers)["rt"], 1);
    EXPECT_EQ(upload(*first, headers, png)["message"], PostService::kAddressDiskFull) << "posted pictures stay on disk";
    EXPECT_EQ(pictureFilesIn(community.pictureFolder()), files);

    ASSERT_EQ(upload(*second, headers, png)["rt"], 1) << "another address fills the whole bound";
    EXPECT_EQ(upload(*third, headers, png)["message"], PostService::kDiskFull);
    EXPECT_EQ(upload(*third, headers, noisePng(40, 8))["message"], PostService::kDiskFull);
    EXPECT_EQ(pictureFilesIn(community.pictureFolder()), files + 1);
    for (const std::string& path : mine)
        EXPECT_EQ(status(path), 200) << path;
}

// An upload waits 30 minutes for its claim, to the second, and no longer: then it is no longer
// served nor postable, and its file goes with the next upload. A claimed picture stays for good.
TEST_F(UploadPoolServerTest, AnUnclaimedUploadGoesWhenItsWaitEndsAndAClaimedOneStays)
{
    Community& community = server.community();
    HandClock clock;
    community.setClockForTesting(clock.clock());
    unsigned made = 0;
    auto uploadNow = [&] {
        Json reply = upload(*client, headers, noisePng(1000, ++made));
        EXPECT_EQ(reply["rt"], 1);
        return reply["file_path"].get<std::string>();
    };
    const std::string posted = uploadNow(), left = uploadNow(), late = uploadNow();
    clock.advance(kWait - std::chrono::seconds(1));
    EXPECT_EQ(status(left), 200) << "a second before the end of its wait";
    ASSERT_EQ(post({posted}, headers)["rt"], 1);
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(status(left), 404);
    EXPECT_EQ(post({late}, headers)["message"], "图片不存在，请重新上传");
    EXPECT_EQ(pictureFilesIn(community.pictureFolder()), 3u) << "removed lazily";

    const std::string next = uploadNow();
    EXPECT_EQ(pictureFilesIn(community.pictureFolder()), 2u) << "the posted picture and the new upload";
    EXPECT_EQ(community.unclaimedUploads(), 1u);
    clock.advance(10 * kWait);
    EXPECT_EQ(status(posted), 200);
    EXPECT_EQ(status(next), 404);
}

// Posters and flooders at once, over HTTP from addresses of their own: the room holds every
// poster's photos and every flooder's share, so each post whose uploads were all acknowledged is
// accepted, and each flooder is refused at once past its share while nothing it stored goes.
TEST_F(UploadPoolServerTest, PostsGoThroughWhileOtherAddressesFlood)
{
    Community& community = server.community();
    constexpr int kPosters = 3, kFlooders = 3, kPhotos = 20, kFlood = 30, kShare = 22;
    community.setUploadRoomForTesting({512 * 1024 * 1024, kPosters * kPhotos + kFlooders * kShare, 128 * 1024 * 1024, kShare, kWait});
    std::vector<std::string> pictures;
    for (int i = 0; i < kPhotos; ++i)
        pictures.push_back(noisePng(1000 + 450 * static_cast<std::size_t>(i), static_cast<unsigned>(i)));

    struct Outcome {
        std::vector<std::string> stored;
        int busy = 0;
        Json post;
    };
    std::vector<Outcome> outcomes(kPosters + kFlooders);
    std::vector<std::thread> threads;
    for (int t = 0; t < kPosters + kFlooders; ++t) {
        const bool poster = t < kPosters;
        const httplib::Headers as {{"ticket", community.signIn("pool-client-" + std::to_string(t))}};
        threads.emplace_back([&, t, poster, as] {
            auto own = poolClientFrom("127.0.0." + std::to_string(2 + t), server.port());
            Outcome& out = outcomes[static_cast<std::size_t>(t)];
            for (int i = 0; i < (poster ? kPhotos : kFlood); ++i) {
                Json reply = upload(*own, as, pictures[static_cast<std::size_t>(i % kPhotos)]);
                if (reply["rt"] == 1)
                    out.stored.push_back(reply["file_path"]);
                else if (reply["message"] == PostService::kBusy)
                    ++out.busy;
            }
            if (poster && out.stored.size() == kPhotos)
                out.post = poolReply(own->Post("/api/theme/" + theme + "/topic/add", as,
                    "title=t&content=c&bbs_type=3&pics=" + joined(out.stored), "application/x-www-form-urlencoded"));
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    std::size_t files = 0;
    for (int t = 0; t < kPosters + kFlooders; ++t) {
        SCOPED_TRACE("client " + std::to_string(t));
        const Outcome& out = outcomes[static_cast<std::size_t>(t)];
        files += out.stored.size();
        if (t < kPosters) {
            ASSERT_EQ(out.stored.size(), static_cast<std::size_t>(kPhotos));
            EXPECT_EQ(out.post["rt"], 1) << out.post.dump();
        } else {
            EXPECT_EQ(out.stored.size(), static_cast<std::size_t>(kShare));
            EXPECT_EQ(out.busy, kFlood - kShare);
        }
        for (const std::string& path : out.stored)
            EXPECT_EQ(status(path), 200) << path;
    }
    EXPECT_EQ(pictureFilesIn(community.pictureFolder()), files);
    EXPECT_EQ(community.unclaimedUploads(), static_cast<std::size_t>(kFlooders * kShare));
}

// One user changing the avatar over and over keeps one picture: each replaced one is removed, and
// a client still showing it (or its small copy, which was made and cached) is told plainly that
// it is not there. A picture a post still names stays. Another user cannot take an avatar's
// picture for theirs (it is no picture of theirs, nor posted), so it never keeps one alive.
TEST_F(UploadPoolServerTest, AReplacedAvatarsPictureGoesUnlessSomethingElseNamesIt)
{
    Community& community = server.community();
    const std::string square = std::string("@") + PictureVariants::kSquareSuffix;
    unsigned made = 0;
    auto uploadNow = [&] {
        Json reply = upload(*client, headers, noisePng(1000, 100 + ++made));
        EXPECT_EQ(reply["rt"], 1) << reply.dump();
        return reply;
    };
    std::vector<std::string> avatars;
    for (int i = 0; i < 6; ++i) {
        Json uploaded = uploadNow();
        avatars.push_back(uploaded["file_path"]);
        ASSERT_EQ(setAvatar(uploaded["full_url"], headers)["rt"], 1);
        EXPECT_EQ(status(avatars.back() + square), 200);
    }
    EXPECT_EQ(pictureFilesIn(community.pictureFolder()), 1u) << "six avatars, one file";
    EXPECT_EQ(community.unclaimedUploads(), 0u);
    EXPECT_EQ(status(avatars.back()), 200);
    for (std::size_t i = 0; i + 1 < avatars.size(); ++i) {
        SCOPED_TRACE(avatars[i]);
        for (const std::string& asked : {avatars[i], avatars[i] + square}) {
            auto r = client->Get("/pic/" + asked);
            ASSERT_TRUE(r);
            EXPECT_EQ(r->status, 404);
            EXPECT_EQ(poolReply(r)["message"], "图片不存在");
            EXPECT_EQ(r->get_header_value("Cache-Control"), "no-store");
        }
        EXPECT_EQ(setAvatar(avatars[i], headers)["message"], "头像图片不存在，请重新上传");
        EXPECT_EQ(post({avatars[i]}, headers)["message"], "图片不存在，请重新上传");
    }

    // Another user asking for the same picture as an avatar is told it is not there, and the
    // picture goes once its own user's avatar no longer names it.
    const httplib::Headers other {{"ticket", community.signIn("device-of-another-avatar")}};
    const std::string shared = avatars.back();
    EXPECT_EQ(setAvatar(shared, other)["message"], "头像图片不存在，请重新上传");
    const std::string mine = uploadNow()["file_path"];
    ASSERT_EQ(setAvatar(mine, headers)["rt"], 1);
    EXPECT_EQ(status(shared), 404) << "nothing names it";
    EXPECT_EQ(setAvatar(mine, other)["message"], "头像图片不存在，请重新上传");

    // A posted picture made an avatar, and replaced: the post still names it.
    const std::string posted = uploadNow()["file_path"];
    ASSERT_EQ(post({posted}, headers)["rt"], 1);
    ASSERT_EQ(setAvatar(posted, headers)["rt"], 1);
    EXPECT_EQ(status(mine), 404) << "the avatar it replaced goes";
    const std::string next = uploadNow()["file_path"];
    ASSERT_EQ(setAvatar(next, headers)["rt"], 1);
    EXPECT_EQ(status(posted), 200);
    // An avatar later posted, and replaced: the same.
    const std::string later = uploadNow()["file_path"];
    ASSERT_EQ(setAvatar(later, headers)["rt"], 1);
    ASSERT_EQ(post({later}, headers)["rt"], 1);
    ASSERT_EQ(setAvatar(next, headers)["rt"], 0) << "replaced, it went";
    const std::string last = uploadNow()["file_path"];
    ASSERT_EQ(setAvatar(last, headers)["rt"], 1);
    EXPECT_EQ(status(later), 200);
    EXPECT_EQ(status(last), 200);
    EXPECT_EQ(pictureFilesIn(community.pictureFolder()), 3u) << "the avatar's picture and the two posted";
}

// A full disk (or quota) is said as such, not as a busy server a retry would get past, and the
// upload it refuses changes nothing stored; once there is room on the disk, the same upload is
// stored. Another failing write is still told to come back.
TEST_F(UploadPoolServerTest, AFullDiskIsSaidToBeFullAndChangesNothing)
{
    Community& community = server.community();
    const std::string kept = upload(*client, headers, noisePng(1000, 1))["file_path"];
    ASSERT_FALSE(kept.empty());
    static std::atomic<int> failWith {0};
    struct FailingSyncs {
        FailingSyncs()
        {
            kit::setFsyncForTesting([](int) {
                errno = failWith.load();
                return -1;
            });
        }
        ~FailingSyncs() { kit::setFsyncForTesting(nullptr); }
    };
    struct Case {
        const char* name;
        int error;
        const char* said;
    } cases[] = {
        {"no space left", ENOSPC, PostService::kDiskFull},
        {"the quota used up", EDQUOT, PostService::kDiskFull},
        {"the disk failing", EIO, PostService::kBusy},
    };
    const std::string png = noisePng(2000, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t files = pictureFilesIn(community.pictureFolder()), uploads = community.unclaimedUploads(),
                          bytes = community.unclaimedBytes();
        Json refused;
        {
            failWith = c.error;
            FailingSyncs failing;
            refused = upload(*client, headers, png);
        }
        EXPECT_EQ(refused["rt"], 0);
        EXPECT_EQ(refused["message"], c.said);
        EXPECT_EQ(pictureFilesIn(community.pictureFolder()), files);
        EXPECT_EQ(std::distance(fs::directory_iterator(community.pictureFolder()), fs::directory_iterator()),
            static_cast<long>(files) + 1) << "no temporary file left beside the pictures and the lock";
        EXPECT_EQ(community.unclaimedUploads(), uploads);
        EXPECT_EQ(community.unclaimedBytes(), bytes);
        EXPECT_EQ(status(kept), 200);
        Json stored = upload(*client, headers, png);
        ASSERT_EQ(stored["rt"], 1) << stored.dump();
        EXPECT_EQ(community.picture(stored["file_path"].get<std::string>())->bytes, png);
    }
    EXPECT_STRNE(PostService::kDiskFull, PostService::kBusy);
}

// Without a data folder named, the pictures live in a fresh private temporary folder that goes
// with the server; a named one is used, emptied of an earlier run's pictures alone, and kept.
TEST(UploadPoolFolderTest, TheDataFolderIsPrivateAndTheTemporaryOneGoesWithTheServer)
{
    fs::path temporary;
    {
        SampleServer server;
        ASSERT_FALSE(server.community().dataError());
        temporary = server.community().pictureFolder().parent_path();
        struct stat info {};
        ASSERT_EQ(::stat(temporary.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        ASSERT_TRUE(server.community().storePicture("a/b.png", StoredPicture {"PNG", "image/png"}));
        EXPECT_EQ(pictureFilesIn(server.community().pictureFolder()), 1u);
    }
    EXPECT_FALSE(fs::exists(temporary));

    const fs::path named = fs::path(::testing::TempDir()) / ("pool-data-" + std::to_string(::getpid()));
    fs::remove_all(named);
    ASSERT_FALSE(kit::createPrivateDirectories(named / "pictures"));
    ASSERT_TRUE(kit::writeFileAtomically(named / "pictures" / "7.pic", "an earlier run's"));
    ASSERT_TRUE(kit::writeFileAtomically(named / "pictures" / "notes.txt", "not the server's"));
    {
        SampleServer server(FrontLimits {}, named);
        ASSERT_FALSE(server.community().dataError());
        EXPECT_EQ(server.community().pictureFolder(), named / "pictures");
        EXPECT_FALSE(fs::exists(named / "pictures" / "7.pic"));
        EXPECT_TRUE(fs::exists(named / "pictures" / "notes.txt"));
        ASSERT_TRUE(server.community().storeUpload("up/1.png", StoredPicture {"PNG", "image/png", "10.0.0.1", 0}));
        EXPECT_EQ(pictureFilesIn(named / "pictures"), 1u);

        SampleServer second(FrontLimits {}, named);
        ASSERT_TRUE(second.community().dataError());
        EXPECT_NE(second.community().dataError()->find("in use"), std::string::npos);
        EXPECT_TRUE(server.community().hasPicture("up/1.png"));
    }
    EXPECT_EQ(pictureFilesIn(named / "pictures"), 1u) << "a named folder is kept";
    fs::remove_all(named);
}

// The program itself: --data names the folder its uploads land in; without it, its temporary
// folder is gone once a stop signal ends it.
TEST(UploadPoolFolderTest, TheServerProgramKeepsItsPicturesWhereItIsTold)
{
    auto program = kit::test::builtProgram("mirel-server");
    ASSERT_TRUE(program) << "mirel-server is built with this test program";
    const fs::path base = fs::path(::testing::TempDir()) / ("pool-program-" + std::to_string(::getpid()));
    fs::remove_all(base);
    ASSERT_FALSE(kit::createPrivateDirectories(base / "tmp"));
    struct Case {
        const char* name;
        bool named;
    } cases[] = {{"the default folder", false}, {"--data DIR", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> argv {program->string(), "--port", "0"};
        if (c.named)
            argv.insert(argv.end(), {"--data", (base / "data").string()});
        kit::test::ChildProcess server(argv, {{"TMPDIR", (base / "tmp").string()}});
        auto line = server.waitForLine("http://127.0.0.1:", 30);
        ASSERT_TRUE(line) << server.output();
        httplib::Client client("127.0.0.1", std::stoi(line->substr(line->rfind(':') + 1)));
        client.set_read_timeout(30, 0);
        Json signedIn = poolReply(client.Post("/api/sign_in", "device_id=pool-program&tp=1", "application/x-www-form-urlencoded"));
        const httplib::Headers as {{"ticket", signedIn["t"].get<std::string>()}};
        Json uploaded = poolReply(client.Post("/storage/mobile/image/upload", as, httplib::MultipartFormDataItems {{"image", noisePng(1000, 3), "a.png", "image/png"}}));
        ASSERT_EQ(uploaded["rt"], 1);
        std::size_t temporaryFolders = 0;
        for (const fs::directory_entry& entry : fs::directory_iterator(base / "tmp"))
            temporaryFolders += pictureFilesIn(entry.path() / "pictures") == 1 ? 1 : 0;
        EXPECT_EQ(pictureFilesIn(base / "data" / "pictures"), c.named ? 1u : 0u);
        EXPECT_EQ(temporaryFolders, c.named ? 0u : 1u);
        server.signal(SIGTERM);
        EXPECT_EQ(server.wait(30), 0);
        EXPECT_TRUE(fs::is_empty(base / "tmp")) << "nothing left in the temporary folder";
    }
    fs::remove_all(base);
}

// The program started under a file size limit below an upload's size (an operator's ulimit -f):
// the larger upload is told the disk is full and changes nothing stored (no file, no temporary
// one), and the server stays up for the uploads and posts that fit.
TEST(UploadPoolFolderTest, AFileSizeLimitIsSaidAsAFullDiskAndTheServerStaysUp)
{
    auto program = kit::test::builtProgram("mirel-server");
    ASSERT_TRUE(program) << "mirel-server is built with this test program";
    const fs::path data = fs::path(::testing::TempDir()) / ("pool-limit-" + std::to_string(::getpid()));
    fs::remove_all(data);
    // 256 blocks: 128 or 256 KB, as the shell counts them.
    kit::test::ChildProcess server({"/bin/sh", "-c", "ulimit -f 256 && exec \"$0\" --port 0 --data \"$1\"", program->string(), data.string()});
    auto line = server.waitForLine("http://127.0.0.1:", 30);
    ASSERT_TRUE(line) << server.output();
    httplib::Client client("127.0.0.1", std::stoi(line->substr(line->rfind(':') + 1)));
    client.set_read_timeout(30, 0);
    Json signedIn = poolReply(client.Post("/api/sign_in", "device_id=pool-limit&tp=1", "application/x-www-form-urlencoded"));
    const httplib::Headers as {{"ticket", signedIn["t"].get<std::string>()}};
    auto send = [&](const std::string& png) {
        return poolReply(client.Post("/storage/mobile/image/upload", as, httplib::MultipartFormDataItems {{"image", png, "a.png", "image/png"}}));
    };
    Json refused = send(noisePng(600'000, 1));
    EXPECT_EQ(refused["message"], PostService::kDiskFull) << refused.dump();
    std::size_t files = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(data / "pictures"))
        files += entry.path().filename().native().find(".pic") != std::string::npos ? 1 : 0;
    EXPECT_EQ(files, 0u) << "nothing stored, no temporary file left";
    Json stored = send(noisePng(20'000, 2));
    ASSERT_EQ(stored["rt"], 1) << stored.dump();
    Json posted = poolReply(client.Post("/api/theme/3/topic/add", as, "title=t&content=c&bbs_type=1&pics=" + stored["file_path"].get<std::string>(),
        "application/x-www-form-urlencoded"));
    EXPECT_EQ(posted["rt"], 1) << posted.dump();
    server.signal(SIGTERM);
    EXPECT_EQ(server.wait(30), 0) << "it was never killed by the limit";
    fs::remove_all(data);
}

// An address once given out never names other bytes: after kill -9 and a start on the same data
// folder, address and port, the new uploads get addresses the first run never gave, and the
// first run's answer 404.
TEST(UploadPoolFolderTest, AnAddressNeverNamesOtherBytesAfterARestart)
{
    auto program = kit::test::builtProgram("mirel-server");
    ASSERT_TRUE(program) << "mirel-server is built with this test program";
    const fs::path data = fs::path(::testing::TempDir()) / ("pool-restart-" + std::to_string(::getpid()));
    fs::remove_all(data);
    std::string port = "0";
    std::set<std::string> first;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        kit::test::ChildProcess server({program->string(), "--port", port, "--data", data.string()});
        auto line = server.waitForLine("http://127.0.0.1:", 30);
        ASSERT_TRUE(line) << server.output();
        port = line->substr(line->rfind(':') + 1);
        httplib::Client client("127.0.0.1", std::stoi(port));
        client.set_read_timeout(30, 0);
        Json signedIn = poolReply(client.Post("/api/sign_in", "device_id=pool-restart&tp=1", "application/x-www-form-urlencoded"));
        const httplib::Headers as {{"ticket", signedIn["t"].get<std::string>()}};
        for (const std::string& earlier : first) {
            auto r = client.Get("/pic/" + earlier);
            ASSERT_TRUE(r);
            EXPECT_EQ(r->status, 404) << earlier;
        }
        for (int i = 0; i < 20; ++i) {
            Json stored = poolReply(client.Post("/storage/mobile/image/upload", as,
                httplib::MultipartFormDataItems {{"image", noisePng(1000, static_cast<unsigned>(run * 100 + i)), "a.png", "image/png"}}));
            ASSERT_EQ(stored["rt"], 1) << stored.dump();
            EXPECT_TRUE(first.insert(stored["file_path"].get<std::string>()).second) << "given out before: " << stored["file_path"];
        }
        server.signal(SIGKILL);
        server.wait(30);
    }
    EXPECT_EQ(first.size(), 40u);
    fs::remove_all(data);
}

} // namespace
