#pragma once

#include "Server/Community.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace mirel::server {

// What the community keeps because users asked it to (posts, replies, likes, follows, blocks,
// reports, applications), counted in bytes of about what each costs in memory, charged to the
// user who added it, to the client address it came from and to one total. Its promise: nothing
// is kept that was not charged first, and what is charged stays within every bound, so the
// server's memory stays within its documented bound whatever any number of users and addresses
// send. A kept thing that goes is credited exactly what it was charged, to the user and the
// address it was charged to, once; a user who goes takes every charge with them.
//
// An address holds a share of the total (one address cannot fill it), and adds bytes at a pace
// (many addresses together fill it only slowly). What can go before its user does (a like, a
// follow, a block, a report, an application) is charged with a note of what it paid for (an
// Item) and where, which its credit finds; a credit for something never charged (the seed's, or
// one free for all) finds none and credits nothing. Posts and replies stay for good and take no
// note. Not thread-safe: the community's lock guards it.
class Ledger {
public:
    struct Bounds {
        std::size_t total = 0;
        std::size_t userShare = 0;
        std::size_t addressShare = 0;
        // Bytes an address may add at once, and then one more every `addressByteSeconds`.
        int addressBurst = 0;
        double addressByteSeconds = 0;
    };
    // 128 MiB in all (about 38 000 replies of 1 000 Chinese characters, or two million likes);
    // a user 2 MiB, an address 8 MiB. An address adds 64 KiB at once and then 2 KiB a second:
    // 600 addresses together add at most about 108 MiB in a minute.
    static constexpr Bounds kBounds {std::size_t {128} << 20, std::size_t {2} << 20, std::size_t {8} << 20, 64 * 1024, 1.0 / 2048};

    enum class Refusal {
        Full,         // the total is reached
        UserFull,     // the user's share is
        AddressFull,  // the address's share is
        AddressPace,  // the address added too much just now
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
    void setClock(const PictureStore::Clock& clock) { m_pace.setClock(clock); }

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
    // The user went: everything charged to them, where it was charged.
    void creditAll(std::int64_t user);

    std::size_t total() const { return m_total; }
    std::size_t ofUser(std::int64_t user) const;
    std::size_t ofAddress(const std::string& address) const;

private:
    struct Charge {
        std::string address;
        std::size_t bytes = 0;
    };
    struct Account {
        std::size_t bytes = 0;
        std::map<std::string, std::size_t> byAddress;
        std::map<Item, Charge> notes;
    };
    const Charge* chargeFor(std::int64_t user, const Item* item) const;
    // Takes `bytes` charged from `address` off the user's account (erased once empty), the address's
    // and the total.
    void uncharge(std::map<std::int64_t, Account>::iterator account, const std::string& address, std::size_t bytes);

    Bounds m_bounds = kBounds;
    std::size_t m_total = 0;
    std::map<std::int64_t, Account> m_users;
    std::map<std::string, std::size_t> m_addresses;
    // Its burst and pace are set from the bounds each time it is asked (bounds change in tests).
    mutable AddressPace m_pace {kBounds.addressBurst, kBounds.addressByteSeconds};
};

} // namespace mirel::server
