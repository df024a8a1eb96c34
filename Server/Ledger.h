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
// send. A kept thing that goes is credited; a user who goes takes every charge with them.
//
// An address holds a share of the total (one address cannot fill it), and adds bytes at a pace
// (many addresses together fill it only slowly). Credits come off the user's own total and
// their addresses', the address each was charged to first. Not thread-safe: the community's lock
// guards it.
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

    Ledger() = default;
    void setBounds(const Bounds& bounds) { m_bounds = bounds; }
    const Bounds& bounds() const { return m_bounds; }
    void setClock(const PictureStore::Clock& clock) { m_pace.setClock(clock); }

    // Why `bytes` more for `user` from `address` may not be kept now; nothing when they may. It
    // spends nothing.
    std::optional<Refusal> refusal(std::int64_t user, const std::string& address, std::size_t bytes) const;
    // Charges them: after refusal() said nothing, under the same hold of the lock.
    void charge(std::int64_t user, const std::string& address, std::size_t bytes);
    // refusal(), and charge() when there is none.
    std::optional<Refusal> take(std::int64_t user, const std::string& address, std::size_t bytes);
    // Something of the user's went: at most what they hold.
    void credit(std::int64_t user, std::size_t bytes);
    // The user went: everything charged to them.
    void creditAll(std::int64_t user);

    std::size_t total() const { return m_total; }
    std::size_t ofUser(std::int64_t user) const;
    std::size_t ofAddress(const std::string& address) const;

private:
    struct Account {
        std::size_t bytes = 0;
        std::map<std::string, std::size_t> byAddress;
    };
    void creditAddresses(Account& account, std::size_t bytes);

    Bounds m_bounds = kBounds;
    std::size_t m_total = 0;
    std::map<std::int64_t, Account> m_users;
    std::map<std::string, std::size_t> m_addresses;
    // Its burst and pace are set from the bounds each time it is asked (bounds change in tests).
    mutable AddressPace m_pace {kBounds.addressBurst, kBounds.addressByteSeconds};
};

} // namespace mirel::server
