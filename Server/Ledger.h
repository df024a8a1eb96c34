#pragma once

#include "Server/Community.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace mirel::server {

// What the community keeps because users asked it to (posts, replies, likes, follows, blocks,
// reports, applications), counted in bytes of about what each costs in memory, charged to the
// user who added it, to the client address it came from and to one total. Its promise: nothing
// is kept that was not charged first, and the total of what is kept stays within its bound
// whatever any number of users and addresses send, so the server's memory stays within its
// documented bound. A kept thing that goes is credited exactly what it was charged, once; a user
// who goes takes every charge of what goes with them (their posts and replies stay, and stay
// counted in the total).
//
// The total bounds what is kept for its whole life. The shares bound what is added in a while:
// a user's and an address's count what they added within the last `shareWindow` (what went
// since comes off), so ordinary writing never uses a share up for good. Addresses first seen
// within `newcomerFor` (newcomers, each counted once however often it comes and goes) have a
// room of twice `newcomersPart`, in two parts. When an address is first seen, what is kept for
// it is a `newcomerShares`-th of what is left of the kept-back part (`newcomersPart` less what is
// kept for the other newcomers now: smaller as more are new at once), and its newcomer time over,
// it is free again. What an address adds past what is kept for it comes from the first-come part
// while that has room; once that is full, from what is left of the kept-back part, for an
// address holding no more than its equal share of that part (over the newcomers now), and is
// kept for it from then on. The promise: an address adds up to what is kept for it whatever
// other newcomers do, one within its equal share adds while anything of the kept-back part is
// left, and the newcomers together never hold more than twice `newcomersPart`. So those filling
// the room past their share are refused first, and a burst of new addresses cannot take the room
// of those who have been around. The
// ledger's record of an address and its place among the newcomers cost `addressCost`, charged
// like anything else it keeps; a newcomer's record stays through its newcomer time, one record
// however often its window empties, and is forgotten, credited once, when it is no newcomer and
// its window is empty. An address adds bytes at a pace. What can
// go before its user does (a like, a follow, a block, a report, an application) is charged with
// a note of what it paid for (an Item), where and when, which its credit finds; a credit for
// something never charged (the seed's, or one free for all) finds none and credits nothing.
// Posts and replies stay for good and take no note. Not thread-safe: the community's lock guards
// it.
class Ledger {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    struct Bounds {
        std::size_t total = 0;
        std::size_t userShare = 0;
        std::size_t addressShare = 0;
        // Bytes an address may add at once, and then one more every `addressByteSeconds`.
        int addressBurst = 0;
        double addressByteSeconds = 0;
        std::chrono::seconds shareWindow = std::chrono::hours(24);
        std::size_t newcomersPart = std::numeric_limits<std::size_t>::max();
        std::chrono::seconds newcomerFor = std::chrono::hours(1);
        // What the ledger's record of an address costs, charged to the total (and to the
        // newcomers' room) with its first charge, credited when it is forgotten (no newcomer,
        // its window emptied).
        std::size_t addressCost = 0;
        // Each address first seen is kept this fraction of what is left of the kept-back part.
        std::size_t newcomerShares = 1024;
    };
    // 128 MiB in all (about 38 000 replies of 1 000 Chinese characters, or two million likes);
    // a user 2 MiB a day, an address 8 MiB a day (thirty people writing 150 posts of 300
    // characters each a day), so one address fills the total in no less than 16 days. An address
    // adds 256 KiB at once and then 8 KiB a second (fifty people each writing a post of 300
    // characters every 10 s). Addresses first seen within the hour hold at most 32 MiB: 16 MiB
    // first come, and 16 MiB kept back, of which each is kept a 1024th of what is left when it is
    // first seen (16 KiB for the first, about 6 KiB for the thousandth at once) and, past the
    // first-come part, what is left up to its equal share (16 KiB each of a thousand).
    static constexpr Bounds kBounds {std::size_t {128} << 20, std::size_t {2} << 20, std::size_t {8} << 20, 256 * 1024, 1.0 / 8192,
        std::chrono::hours(24), std::size_t {16} << 20, std::chrono::hours(1), 512, 1024};

    enum class Refusal {
        Full,          // the total is reached
        UserFull,      // the user's share is
        AddressFull,   // the address's share is
        NewcomersFull, // first seen just now, past what was kept for it, the first-come part full, and past its equal share or what is left
        AddressPace,   // the address added too much just now
    };
    // What a charge paid for, when it may go before its user does.
    struct Item {
        enum class Kind : std::uint8_t { Like, Follow, BlockUser, BlockPicture, Report, Application };
        Kind kind = Kind::Like;
        std::int64_t first = 0;  // the post, the theme or the user it is of
        std::int64_t second = 0; // the reply a like is of (0 for the post)
        std::string picture;     // the picture a block is of
        auto operator<=>(const Item&) const = default;
        static Item like(std::int64_t post, std::int64_t reply) { return {Kind::Like, post, reply, {}}; }
        static Item follow(std::int64_t theme) { return {Kind::Follow, theme, 0, {}}; }
        static Item block(std::int64_t user) { return {Kind::BlockUser, user, 0, {}}; }
        static Item block(const std::string& picture) { return {Kind::BlockPicture, 0, 0, picture}; }
        static Item report(std::int64_t post) { return {Kind::Report, post, 0, {}}; }
        static Item application() { return {Kind::Application, 0, 0, {}}; }
    };
    // What the note of an Item costs in memory (a map node, the item and where it was charged),
    // added to the cost of what it is the note of.
    static constexpr std::size_t kNoteCost = 160;

    Ledger() = default;
    void setBounds(const Bounds& bounds) { m_bounds = bounds; }
    const Bounds& bounds() const { return m_bounds; }
    void setClock(const Clock& clock)
    {
        m_clock = clock;
        m_pace.setClock(clock);
    }

    // Why `bytes` more for `user` from `address` may not be kept now; nothing when they may. When
    // they pay for `item`, which the user holds already (a report or an application said again),
    // what it was charged is counted as gone first. It spends nothing.
    std::optional<Refusal> refusal(std::int64_t user, const std::string& address, std::size_t bytes, const Item* item = nullptr) const;
    // Charges them, for `item` when given (what it was charged before is credited first): after
    // refusal() said nothing, under the same hold of the lock.
    void charge(std::int64_t user, const std::string& address, std::size_t bytes, const Item* item = nullptr);
    // refusal(), and charge() when there is none.
    std::optional<Refusal> take(std::int64_t user, const std::string& address, std::size_t bytes, const Item* item = nullptr);
    // The user's `item` went: what it was charged comes off where it was charged; nothing when it
    // was not charged, or was credited already.
    void credit(std::int64_t user, const Item& item);
    // The user went: everything charged to them that can go (their posts and replies stay).
    void creditAll(std::int64_t user);

    std::size_t total() const;
    // What the user, or the address, added within the share window and still holds.
    std::size_t ofUser(std::int64_t user) const;
    std::size_t ofAddress(const std::string& address) const;
    // What addresses first seen within `newcomerFor` added and still hold, together.
    std::size_t ofNewcomers() const;
    // Whether the user holds something that can go before they do (a like, a follow...).
    bool holdsFor(std::int64_t user) const;
    // How many addresses the ledger keeps a record of, and how many of those were first seen
    // within `newcomerFor` (each once, however often it came and went meanwhile).
    std::size_t addressesKept() const;
    std::size_t newcomers() const;
    // What of the kept-back part is not kept for any newcomer now.
    std::size_t keptBackLeft() const;
    // For an address first seen within `newcomerFor`: what it added since and still holds (its
    // record included), and what of the newcomers' room is kept for it.
    struct Newcomer {
        std::size_t holds = 0;
        std::size_t keptFor = 0;
    };
    std::optional<Newcomer> newcomer(const std::string& address) const;

private:
    using TimePoint = std::chrono::steady_clock::time_point;
    // What was added within the share window, in slots of a 24th of it (a slot counts until its
    // start is a window old).
    struct Window {
        struct Slot {
            TimePoint start;
            std::size_t bytes = 0;
        };
        std::vector<Slot> slots;
        std::size_t sum = 0;
    };
    struct Charge {
        std::string address;
        std::size_t bytes = 0;
        TimePoint at;
    };
    struct Account {
        Window window;
        std::map<Item, Charge> notes;
    };
    struct Address {
        Window window;
        TimePoint firstSeen;
        bool newcomer = false;  // it has its entry in m_firstSeen, and counts in the newcomers' room
        std::size_t young = 0;  // what it added while a newcomer, still held (its record's cost too)
        std::size_t kept = 0;   // what of the kept-back part is kept for it
        std::size_t cost = 0;   // what its record was charged
    };
    const Charge* chargeFor(std::int64_t user, const Item* item) const;
    TimePoint now() const { return m_clock(); }
    std::size_t inWindow(const Window& window, TimePoint now) const;
    bool stillInWindow(TimePoint at, TimePoint now) const;
    void add(Window& window, TimePoint now, std::size_t bytes);
    void remove(Window& window, TimePoint at, std::size_t bytes);
    void prune(Window& window, TimePoint now) const;
    // What a newcomer holds past what is kept for it: its use of the first-come part.
    static std::size_t overKept(const Address& address);
    // What would be kept for an address first seen now.
    std::size_t keptForNext() const;
    // Sets what a newcomer holds and what is kept for it, and the newcomers' sums with them.
    void setHeld(Address& address, std::size_t young, std::size_t kept) const;
    // What a newcomer coming to hold `young` draws from what is not kept for any newcomer yet
    // (`keptAll` is kept, `newcomers` are new, it counted): nothing while the first-come part has
    // room for it; no answer when it may not hold that.
    std::optional<std::size_t> drawFor(const Address& address, std::size_t young, std::size_t newcomers, std::size_t keptAll) const;
    // What of a credited charge comes off what the address holds as a newcomer.
    static std::size_t youngPart(const Address& address, const Charge& charged);
    // Addresses whose newcomer time ended leave the newcomers' room; those holding nothing are
    // forgotten.
    void age(TimePoint now) const;
    // Takes a credited charge off everything it was counted in.
    void uncharge(std::int64_t user, const Charge& charge);
    // Forgets an address that is no newcomer and whose window emptied.
    void forgetIfEmpty(std::map<std::string, Address>::iterator address, TimePoint now) const;
    // Forgets a few addresses whose window emptied, going round them.
    void sweepSome(TimePoint now);

    Bounds m_bounds = kBounds;
    Clock m_clock = [] { return std::chrono::steady_clock::now(); };
    // Mutable: an address's newcomer time ends as time passes, whoever asks, and its record goes
    // then when it holds nothing.
    mutable std::size_t m_total = 0;
    std::map<std::int64_t, Account> m_users;
    mutable std::map<std::string, Address> m_addresses;
    mutable std::size_t m_newcomers = 0; // what the newcomers hold, together
    mutable std::size_t m_kept = 0;      // what is kept for them, together
    mutable std::size_t m_firstCome = 0; // what they hold past what is kept for them, together
    // One entry a newcomer, made with its record, oldest first; its length is how many there are.
    mutable std::deque<std::pair<TimePoint, std::string>> m_firstSeen;
    std::string m_sweptTo;
    // Its burst and pace are set from the bounds each time it is asked (bounds change in tests).
    mutable AddressPace m_pace {kBounds.addressBurst, kBounds.addressByteSeconds};
};

} // namespace mirel::server
