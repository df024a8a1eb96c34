#pragma once

#include "Kit/Core/Json.h"
#include "Server/PictureStore.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace mirel::server {

class CommunityData;
class TemplateCatalog;

struct CommunityUser {
    std::int64_t id = 0;
    std::string deviceId;
    std::string name;
    std::string avatar; // path on the picture host, "" when none
};

// How often each client address may do something: a burst of `burst` at once, then one more
// every `seconds`. Addresses are what a client cannot make for free (users and devices it can),
// so what costs the server for good is bounded by address. At most kMaxAddresses are tracked:
// past it, those whose allowance has come back whole are forgotten first. Not thread-safe: the
// owner's lock guards it.
class AddressPace {
public:
    static constexpr std::size_t kMaxAddresses = 16384;
    AddressPace(int burst, double seconds) : m_burst(burst), m_seconds(seconds) {}
    // Spends `amount` of the address's allowance (one, unless counted in bytes); false when
    // less is left (nothing is spent).
    bool take(const std::string& address, double amount = 1);
    // Whether the address has `amount` to spend now (nothing is spent).
    bool has(const std::string& address, double amount = 1) const;
    void setRate(int burst, double seconds)
    {
        m_burst = burst;
        m_seconds = seconds;
    }
    void setClock(std::function<std::chrono::steady_clock::time_point()> clock) { m_clock = std::move(clock); }

private:
    struct Bucket {
        double left = 0;
        std::chrono::steady_clock::time_point at;
    };
    double leftNow(const Bucket& bucket, std::chrono::steady_clock::time_point now) const;
    void forgetSome(std::chrono::steady_clock::time_point now);
    int m_burst;
    double m_seconds;
    std::map<std::string, Bucket> m_buckets;
    std::function<std::chrono::steady_clock::time_point()> m_clock = [] { return std::chrono::steady_clock::now(); };
};

struct StoredPicture {
    std::string bytes;
    std::string contentType;
    // Who uploaded it (the client's address and user), for what making its copies costs; empty
    // for the seed data's pictures.
    std::string senderAddress;
    std::int64_t sender = 0;
};

// The sample server's whole world: users and their tickets, pictures (in files; the rest is in
// memory), collected usage events. Every area of the server reads and changes it from its
// handlers, which run on many threads at once, so all access goes through the mutex. The
// helpers below take it themselves; a handler that needs several steps to be one unit holds it
// around them:
//
//     std::scoped_lock lock(community.mutex());
//
// (it is recursive, so the helpers may be called while it is held). A new area adds its own state
// as members here, next to a helper or two, and keeps its routes in a file of its own.
class Community {
public:
    // Pictures are kept in files under `dataFolder` (PictureStore::open); without one, in a fresh
    // temporary folder removed with the community.
    explicit Community(const std::optional<std::filesystem::path>& dataFolder = std::nullopt);
    ~Community();

    std::recursive_mutex& mutex() const { return m_mutex; }

    // A fresh positive id, unique across every kind of object.
    std::int64_t nextId();

    // Session. A device signs in as the same user every time; each sign-in issues a new ticket,
    // and earlier tickets stay valid until revoked or until the user has signed in
    // kMaxTicketsPerUser times since (a client signing in over and over must not grow the
    // server without end).
    static constexpr std::size_t kMaxTicketsPerUser = 32;
    // Sign-in needs no proof, so the users that devices make are bounded too, and the places are
    // shared by client address (the one a user last signed in from). Its promise: past
    // kMaxDeviceUsers, a new device is refused only when every place is held by a user who is kept:
    // one of the seed data's, or one whose upload was answered as stored and is neither claimed
    // nor past kUnclaimedFor (the upload shields them from the moment it is given room). Else it
    // takes the place of a user of the address that holds the most places with one who may go,
    // its own address included (of all the addresses holding as many, never chosen by their order
    // as text): one who saved nothing (no name, avatar, post, reply or anything the ledger holds
    // for them) first, then the longest signed in. What a dropped user added goes with them; their
    // posts and replies stay.
    //
    // So that waiting uploads cannot keep the table from turning over, the users that the uploads
    // from one client address shield are bounded by its shield share: the places over one more
    // than the addresses holding places or with uploads waiting, the uploader's counted (at least
    // one). An upload that would leave more users shielded by its address's uploads than that
    // (its sender counted once), or more users shielded by all addresses' uploads together than
    // the places less that share (shares of different moments sum past the places), is refused
    // when it arrives (StoreRefusal::AddressWaitingFull) and nothing stored changes. An upload answered as stored keeps its promise whatever happens
    // after (more addresses, smaller shares); an address over its share then is brought back
    // within it as its waits end.
    static constexpr std::size_t kMaxDeviceUsers = 5000;
    // A smaller table, for tests that go through many interleavings.
    void setMaxDeviceUsersForTesting(std::size_t places);
    // New users and renames from one client address, paced (AddressPace). A sign-in refused
    // for a full table spends none of the address's new users.
    static constexpr int kNewUsersAtOnce = 30;
    static constexpr double kNewUserSeconds = 20;
    static constexpr int kRenamesAtOnce = 10;
    static constexpr double kRenameSeconds = 30;
    // Signs a device in from a client address: the ticket, or what to tell the client when it
    // is refused (the table is full of users who stay, or the address made too many lately).
    std::expected<std::string, std::string> signInFrom(const std::string& deviceId, const std::string& address);
    // The same from inside the server (the seed, tests, benches): unpaced; "" when refused.
    std::string signIn(const std::string& deviceId);
    // Whether the address may rename a user now (spends one of its renames).
    bool mayRename(const std::string& address);
    // Posts and replies are paced by user and by client address as renames are, so one client
    // writing as fast as it is answered adds a few a second, not thousands. A person replying
    // every two seconds is never refused (a user's pace is faster than that, after a burst), and
    // twenty users of one address (an office, or every app on loopback) may post at once.
    static constexpr int kWritesAtOnce = 10;
    static constexpr double kWriteSeconds = 1.5;
    static constexpr int kAddressWritesAtOnce = 60;
    static constexpr double kAddressWriteSeconds = 0.25;
    static_assert(kWriteSeconds < 2);
    // Whether `user` from `address` may write a post or a reply now: spends one of the user's and
    // one of the address's when both have one, and nothing otherwise; else whose pace refused.
    enum class WritePace { Free, UserTooFast, AddressTooFast };
    WritePace mayWrite(const std::string& address, std::int64_t user);
    // Notes that a user wrote a post or a reply: they saved something (their place goes after
    // those who saved nothing of their address's).
    void noteWriter(std::int64_t id);
    std::optional<CommunityUser> userForTicket(const std::string& ticket) const;
    std::optional<CommunityUser> user(std::int64_t id) const;
    // A new avatar that is an upload waiting for its claim is claimed for as long as an avatar
    // names it; the picture an avatar names no more goes then (pictureNamed). False, with nothing
    // changed, when there is no such user.
    bool updateUser(const CommunityUser& user);
    void revokeTicket(const std::string& ticket);
    std::size_t userCount() const;
    // A user of the seed data (no device); later ids are issued above it.
    void addUser(const CommunityUser& user);
    // Makes a device sign in as an existing user (the seed data's chosen devices); false when
    // there is no such user or the device already belongs to another.
    bool bindDevice(const std::string& deviceId, std::int64_t userId);
    // Whether a user other than `exceptId` goes by this nickname.
    bool isNameTaken(const std::string& name, std::int64_t exceptId) const;

    // The community's content (themes, posts, replies, pictures, follows, blocks...) and the
    // template catalogue, both seeded from Server/Fixtures when the server starts.
    CommunityData& board() { return *m_board; }
    TemplateCatalog& catalog() { return *m_catalog; }

    // Pictures served under /pic/, by their path relative to the picture host. They are kept in
    // files in the data folder (PictureStore), never in memory: a lookup reads the file. A picture
    // stored here is kept for good; false, with nothing stored, when its file cannot be written.
    bool storePicture(const std::string& path, StoredPicture picture);
    std::optional<StoredPicture> picture(const std::string& path) const;
    // Whether a picture is stored under `path`, without reading it.
    bool hasPicture(const std::string& path) const;
    // Whether `user` may name the stored picture at `path` (PictureStore::mayName): a posted one,
    // the server's own, or one of their own uploads.
    bool mayNamePicture(const std::string& path, std::int64_t user) const;
    // An uploaded picture. Its promise: an upload answered as stored is kept until a post, a
    // reply or an avatar claims it (then for good), or until it has been unclaimed for
    // kUnclaimedFor; nothing else removes it. Anyone can upload, so what waits unclaimed is held
    // within a room (kMaxUnclaimed*), and each client address within a share of it
    // (kUploadShare*): an upload that does not fit is refused before anything is stored, and
    // nothing stored changes. The room holds many discussions' 20 camera photos of up to 10 MB
    // at once, a share five of them.
    static constexpr std::size_t kUploadShareCount = 1000;
    static constexpr std::size_t kUploadShareBytes = std::size_t {1} << 30;
    static constexpr std::size_t kMaxUnclaimedUploads = 4 * kUploadShareCount;
    static constexpr std::size_t kMaxUnclaimedBytes = 4 * kUploadShareBytes;
    static constexpr std::chrono::seconds kUnclaimedFor {30 * 60};
    static_assert(kUploadShareBytes >= 5 * 20 * 10 * std::size_t {1024 * 1024});
    static UploadRoom defaultUploadRoom();
    // What uploads' files may hold on disk, claimed or not, in all and per client address
    // (PictureStore's DiskBound): a share holds two of the unclaimed shares, and the whole four
    // shares. Options of the program (--pictures-max-mb, --pictures-max-mb-per-address).
    static constexpr std::size_t kMaxStoredBytes = 8 * kUploadShareBytes;
    static constexpr std::size_t kStoredShareBytes = 2 * kUploadShareBytes;
    void setDiskBound(const DiskBound& bound);
    // Why an upload was not stored: no room for unclaimed uploads, the disk bound (in all, or
    // the sender's address's share) or the disk itself full, its file not written, the uploads
    // of its address shielding its share of the places already (see kMaxDeviceUsers), or its
    // sender's place taken by a newcomer since they signed in (nobody could claim it).
    enum class StoreRefusal { NoRoom, DiskFull, AddressDiskFull, WriteFailed, AddressWaitingFull, SenderGone };
    // Why an upload of `bytes` from `address` by the user `sender` would not be stored now (it
    // takes no room); nothing when it would be.
    std::optional<StoreRefusal> uploadRefusal(const std::string& address, std::int64_t sender, std::size_t bytes);
    // Stores an upload, from picture.senderAddress; false when refused (no room, or its file
    // could not be written: `why`, when given, says which), and then nothing stored has changed.
    bool storeUpload(const std::string& path, StoredPicture picture, StoreRefusal* why = nullptr);
    std::size_t unclaimedUploads() const;
    std::size_t unclaimedBytes() const;
    // Keeps a picture for good (a post's or a reply's).
    void claimPicture(const std::string& path);
    // Keeps pictures for good if `user` may name every one of them now (mayNamePicture): the check
    // and the claim are one step, so no wait can end between them. False, with nothing claimed,
    // when one may not be named.
    bool claimPicturesNamedBy(const std::vector<std::string>& paths, std::int64_t user);
    // A claimed picture is removed once nothing names it any more (a replaced avatar's old
    // picture, or a dropped user's), and only then: no post, reply or avatar. Whether a user's
    // avatar names `path`.
    bool pictureNamed(const std::string& path) const;
    // Where the pictures' files are kept.
    std::filesystem::path pictureFolder() const;
    // Why the data folder cannot be used (the server then stores no picture); nothing when it can.
    std::optional<std::string> dataError() const;
    void setUploadRoomForTesting(const UploadRoom& room);
    void setClockForTesting(PictureStore::Clock clock);
    // The clock the paces of new users, renames, posts and replies go by.
    void setPaceClockForTesting(const PictureStore::Clock& clock);
    // A picture host that answers every picture with the same bytes (a hostile host, for a bench
    // of what the app pays for pictures it did not choose); none serves each its own.
    void setEveryPicture(std::optional<StoredPicture> picture);
    std::optional<StoredPicture> everyPicture() const;
    // The picture host's address ("http://host:port/pic/") as the server's configuration names
    // it; replies build full addresses from it, never from what a request says its host is.
    void setPictureBase(const std::string& base);
    std::string pictureBase() const;

    // Usage events received by the log collector, oldest first. Anyone may send them (the app
    // does before it signs in), so only the newest are kept, within both bounds, like the
    // request record; each is kept as its compact JSON text, which is what the byte bound counts.
    static constexpr std::size_t kMaxEvents = 2000;
    static constexpr std::size_t kMaxEventBytes = 2 * 1024 * 1024;
    void addEvent(const kit::Json& event);
    std::size_t eventBytes() const;
    std::vector<kit::Json> events() const;
    void clearEventsForTesting();

private:
    mutable std::recursive_mutex m_mutex;
    std::int64_t m_nextId = 1000;
    std::map<std::int64_t, CommunityUser> m_users;
    std::map<std::string, std::int64_t> m_userByDevice;
    std::map<std::string, std::int64_t> m_tickets;
    std::map<std::int64_t, std::deque<std::string>> m_ticketsOf; // oldest first
    // Every device user's place: the address they last signed in from and when (a count of
    // sign-ins); and each address's places, longest signed in first.
    struct Place {
        std::string address;
        std::uint64_t signIn = 0;
    };
    std::map<std::int64_t, Place> m_places;
    std::map<std::string, std::map<std::uint64_t, std::int64_t>> m_placesOf;
    std::uint64_t m_signIns = 0;
    std::size_t m_maxDeviceUsers = kMaxDeviceUsers;
    std::set<std::int64_t> m_kept;   // the seed data's users
    std::set<std::int64_t> m_wrote;  // users who wrote a post or a reply
    PictureStore::Clock m_clock = [] { return std::chrono::steady_clock::now(); };
    AddressPace m_newUsers{kNewUsersAtOnce, kNewUserSeconds};
    AddressPace m_renames{kRenamesAtOnce, kRenameSeconds};
    AddressPace m_writesByUser{kWritesAtOnce, kWriteSeconds};
    AddressPace m_writesByAddress{kAddressWritesAtOnce, kAddressWriteSeconds};
    std::expected<std::string, std::string> signInPaced(const std::string& deviceId, const std::string* address);
    // Drops a user of the address holding the most places that has one who may go, for a new
    // device, and everything they added; false when none may go. The lock is held.
    bool makeRoomFor();
    bool mayMakeRoom(std::int64_t id) const;
    // Whether a newcomer may ever take the user's place: not the seed's, and made by a device.
    bool mayBeDropped(std::int64_t id) const;
    // Whether an upload of the user's, answered as stored or being written, keeps their place.
    bool shielded(std::int64_t id) const;
    // How many users the uploads from one address may shield, and whether an upload of `sender`'s
    // from `address` now would leave more than that shielded by the address's uploads. The lock
    // is held.
    std::size_t shieldShare(const std::string& address) const;
    bool overShieldShare(const std::string& address, std::int64_t sender) const;
    bool savedNothing(std::int64_t id) const;
    void dropDeviceUser(std::int64_t id);
    // Gives `id` the newest place, counted to `address`.
    void place(std::int64_t id, const std::string& address);
    // Removes the picture an avatar named until now, when it was kept for avatars alone and none
    // names it any more. The lock is held.
    void letGoOfAvatar(const std::string& path);
    // Null when the data folder could not be used (m_dataError says why).
    std::unique_ptr<PictureStore> m_store;
    std::string m_dataError;
    // Writes a reserved picture's file outside the lock and files it; false when it cannot.
    bool writePicture(const PictureStore::Reservation& room, const std::string& path, StoredPicture picture, StoreRefusal* why = nullptr);
    std::string m_pictureBase;
    std::optional<StoredPicture> m_everyPicture;
    std::deque<std::string> m_events;
    std::size_t m_eventBytes = 0;
    std::unique_ptr<CommunityData> m_board;
    std::unique_ptr<TemplateCatalog> m_catalog;
};

} // namespace mirel::server
