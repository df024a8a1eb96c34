#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace mirel::server {

// How much the uploads nobody has claimed yet may hold, in all and per client address, and how
// long one may wait for its claim.
struct UploadRoom {
    std::size_t bytes = 0;
    std::size_t count = 0;
    std::size_t shareBytes = 0;
    std::size_t shareCount = 0;
    std::chrono::seconds unclaimedFor {0};
};

// How many bytes the uploads' files may hold on disk, waiting or claimed, in all and per client
// address (the address that sent each). The server's own pictures are not counted.
struct DiskBound {
    std::size_t bytes = std::numeric_limits<std::size_t>::max();
    std::size_t shareBytes = std::numeric_limits<std::size_t>::max();
};

// What the store knows of a picture beside its bytes.
struct PictureFacts {
    std::string contentType;
    // Who uploaded it (the client's address and user); empty for pictures the server stores itself.
    std::string senderAddress;
    std::int64_t sender = 0;
};

// The index of the pictures the server keeps in files, one file per picture in a folder of its
// own, named by the store's own numbers (never by anything a client sent). It holds no picture's
// bytes: callers write and read the files, outside the owner's lock, and the index says which
// file is which.
//
// An upload is kept until it is claimed or until it has waited unclaimed for
// UploadRoom::unclaimedFor; nothing else removes it. A claim keeps it for good (a post's, a
// reply's) or while something names it (an avatar's: claimWhileNamed): such a picture goes when
// its owner says nothing names it any more (removeUnnamed), and only then. Room is taken before the file is written
// (reserve), so an upload that does not fit is refused before anything is stored, and one that
// fits can never push another out.
//
// Every upload's file counts against the disk bound from its reservation until its file is
// removed (its wait ended, or nothing names it any more), claimed or not, under the address that
// sent it: past the bound, in all or for that address, a new upload is refused, and nothing
// stored goes to make room.
//
// Not thread-safe: the owner's lock guards it.
class PictureStore {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // Keeps pictures in `folder` (made private, 0700, when missing) and stays out of what else is
    // there: the files of an earlier run in it are removed, since the community they belonged to
    // starts again from its seed. Without a folder, a fresh private temporary folder, removed with
    // the store. An error when the folder cannot be made or another server uses it.
    static std::expected<std::unique_ptr<PictureStore>, std::string> open(const std::optional<std::filesystem::path>& folder);
    ~PictureStore();
    PictureStore(const PictureStore&) = delete;
    PictureStore& operator=(const PictureStore&) = delete;

    // Where the pictures' files are.
    const std::filesystem::path& folder() const { return m_pictures; }

    void setRoom(const UploadRoom& room) { m_room = room; }
    const UploadRoom& room() const { return m_room; }
    void setDiskBound(const DiskBound& bound) { m_disk = bound; }
    const DiskBound& diskBound() const { return m_disk; }
    void setClock(Clock clock) { m_clock = std::move(clock); }
    std::chrono::steady_clock::time_point now() const { return m_clock(); }

    // Room held for a picture whose file is being written.
    struct Reservation {
        std::string address;
        std::int64_t sender = 0;
        std::size_t bytes = 0;
        std::uint64_t file = 0;
        bool upload = false;
    };
    // The file a reservation's bytes go to. Safe without the lock: the folder never changes.
    std::filesystem::path fileFor(const Reservation& reservation) const;

    // Why an upload finds no room: the room for unclaimed uploads (in all or the address's share),
    // the disk bound in all, or the address's share of it.
    enum class Refusal { Room, Disk, AddressDisk };
    // Room for an upload of `bytes` from `address` and its user `sender`: nullopt when the room or
    // the disk bound, or the address's share of either, would be overrun (count or bytes), and then
    // nothing changes (`why`, when given, says which). Expired uploads go first.
    std::optional<Reservation> reserveUpload(const std::string& address, std::int64_t sender, std::size_t bytes, Refusal* why = nullptr);
    // Why reserveUpload would refuse now (it reserves nothing); nothing when it would not.
    std::optional<Refusal> refusalFor(const std::string& address, std::size_t bytes);
    // A file for a picture kept for good (the server's own, or a test's): it takes no room.
    Reservation reserveKept(std::size_t bytes);
    // The picture's file is written: `path` names it from now on (a picture it named before is
    // removed). An upload starts waiting for its claim now.
    void commit(const Reservation& reservation, const std::string& path, PictureFacts facts);
    // The file could not be written: the room is given back.
    void release(const Reservation& reservation);

    struct Found {
        std::filesystem::path file;
        PictureFacts facts;
        std::size_t bytes = 0;
    };
    // The picture `path` names; nullopt when none, or when it is an upload past its wait.
    std::optional<Found> find(const std::string& path) const;
    // Whether `user` may name the picture in a post, a reply or an avatar: one kept for good (a
    // posted picture is public, as are the server's own), or one of the user's own uploads
    // (waiting, or kept while their avatar names it). Another user's upload is as good as missing:
    // naming it would end its wait, which only its uploader's claim or its time may do.
    bool mayName(const std::string& path, std::int64_t user) const;
    // Keeps the picture for good (one kept while named is kept for good from now on); nothing
    // for one that is kept for good already.
    void claim(const std::string& path);
    // Keeps an upload waiting for as long as something names it; nothing for one claimed already.
    void claimWhileNamed(const std::string& path);
    // Removes a picture kept only while named, and its file: the caller has found that nothing
    // names it any more. Nothing for a picture kept for good or still waiting for its claim.
    // Whether it was removed.
    bool removeUnnamed(const std::string& path);
    // Removes the uploads past their wait, and their files.
    void removeExpired();

    // Whether `user` has an upload waiting for its claim, or one whose file is being written (it
    // is answered as stored once written); one past its wait counts until removeExpired() removes
    // it.
    bool hasWaitingFrom(std::int64_t user) const;
    // The users with such uploads sent from `address` (each with how many); the addresses that
    // sent any.
    using Senders = std::map<std::int64_t, std::size_t>;
    const Senders& sendersWaitingFrom(const std::string& address) const;
    const std::map<std::string, Senders>& waitingByAddress() const { return m_waitingFrom; }

    std::size_t unclaimedUploads() const { return m_unclaimed.size(); }
    std::size_t unclaimedBytes() const { return m_unclaimedBytes; }
    // What uploads hold on disk (reservations included), in all and for one address.
    std::size_t storedBytes() const { return m_storedBytes; }
    std::size_t storedBytesOf(const std::string& address) const;

private:
    PictureStore(std::filesystem::path root, std::filesystem::path pictures, bool removeRoot, int lockFd);
    struct Entry {
        std::uint64_t file = 0;
        std::size_t bytes = 0;
        PictureFacts facts;
        std::uint64_t waiting = 0; // its key in m_unclaimed; 0 once claimed, or never an upload
        bool forGood = false;      // kept for good: claimed by a post or a reply, or never an upload
        bool onDisk = false;       // an upload, counted against the disk bound
    };
    struct Waiting {
        std::string path;
        std::chrono::steady_clock::time_point since;
    };
    struct Held {
        std::size_t count = 0;
        std::size_t bytes = 0;
    };
    std::filesystem::path fileNumbered(std::uint64_t file) const;
    std::optional<Refusal> misfit(const std::string& address, std::size_t bytes) const;
    void store(const std::string& address, std::size_t bytes);
    void unstore(const std::string& address, std::size_t bytes);
    void hold(const std::string& address, std::size_t bytes);
    void letGo(const std::string& address, std::size_t bytes);
    bool expired(const Entry& entry) const;
    void erase(std::map<std::string, Entry>::iterator it);
    // An upload stops waiting (claimed, or removed): its room and its sender's count go.
    void endWait(Entry& entry);
    // An upload of `sender`'s from `address` waits from its reservation on; and no more (or was
    // never written).
    void noteWaiting(const std::string& address, std::int64_t sender);
    void forgetWaiting(const std::string& address, std::int64_t sender);

    std::filesystem::path m_root;
    std::filesystem::path m_pictures;
    bool m_removeRoot = false;
    int m_lockFd = -1;
    UploadRoom m_room;
    DiskBound m_disk;
    Clock m_clock = [] { return std::chrono::steady_clock::now(); };
    std::map<std::string, Entry> m_entries;
    std::map<std::uint64_t, Waiting> m_unclaimed; // oldest first
    std::map<std::string, Held> m_held;           // by address: unclaimed uploads and reservations
    std::map<std::int64_t, std::size_t> m_waitingOf;  // unclaimed uploads and reservations by their sender
    std::map<std::string, Senders> m_waitingFrom;      // the same by the address that sent them
    Held m_total;
    std::size_t m_unclaimedBytes = 0;
    std::map<std::string, std::size_t> m_storedBy; // by address: upload bytes on disk and reserved
    std::size_t m_storedBytes = 0;
    std::uint64_t m_nextFile = 1;
    std::uint64_t m_nextWaiting = 1;
};

} // namespace mirel::server
