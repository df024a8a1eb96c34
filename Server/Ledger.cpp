#include "Server/Ledger.h"

#include <algorithm>

namespace mirel::server {

namespace {
// Written as a subtraction from the bound, so no sum can wrap.
bool within(std::size_t used, std::size_t adding, std::size_t bound)
{
    return used <= bound && adding <= bound - used;
}
} // namespace

std::optional<Ledger::Refusal> Ledger::refusal(std::int64_t user, const std::string& address, std::size_t bytes) const
{
    if (!within(m_total, bytes, m_bounds.total))
        return Refusal::Full;
    if (!within(ofUser(user), bytes, m_bounds.userShare))
        return Refusal::UserFull;
    if (!within(ofAddress(address), bytes, m_bounds.addressShare))
        return Refusal::AddressFull;
    m_pace.setRate(m_bounds.addressBurst, m_bounds.addressByteSeconds);
    if (!m_pace.has(address, static_cast<double>(bytes)))
        return Refusal::AddressPace;
    return std::nullopt;
}

void Ledger::charge(std::int64_t user, const std::string& address, std::size_t bytes)
{
    if (bytes == 0)
        return; // nothing to count, and no account made for it
    m_pace.setRate(m_bounds.addressBurst, m_bounds.addressByteSeconds);
    m_pace.take(address, static_cast<double>(bytes));
    m_total += bytes;
    m_addresses[address] += bytes;
    Account& account = m_users[user];
    account.bytes += bytes;
    account.byAddress[address] += bytes;
}

std::optional<Ledger::Refusal> Ledger::take(std::int64_t user, const std::string& address, std::size_t bytes)
{
    auto refused = refusal(user, address, bytes);
    if (!refused)
        charge(user, address, bytes);
    return refused;
}

void Ledger::creditAddresses(Account& account, std::size_t bytes)
{
    for (auto it = account.byAddress.begin(); bytes > 0 && it != account.byAddress.end();) {
        const std::size_t off = std::min(bytes, it->second);
        bytes -= off;
        it->second -= off;
        auto address = m_addresses.find(it->first);
        if (address != m_addresses.end()) {
            address->second -= std::min(off, address->second);
            if (address->second == 0)
                m_addresses.erase(address);
        }
        it = it->second == 0 ? account.byAddress.erase(it) : std::next(it);
    }
}

void Ledger::credit(std::int64_t user, std::size_t bytes)
{
    auto it = m_users.find(user);
    if (it == m_users.end())
        return;
    bytes = std::min(bytes, it->second.bytes);
    it->second.bytes -= bytes;
    m_total -= bytes;
    creditAddresses(it->second, bytes);
    if (it->second.bytes == 0)
        m_users.erase(it);
}

void Ledger::creditAll(std::int64_t user)
{
    if (auto it = m_users.find(user); it != m_users.end())
        credit(user, it->second.bytes);
}

std::size_t Ledger::ofUser(std::int64_t user) const
{
    auto it = m_users.find(user);
    return it == m_users.end() ? 0 : it->second.bytes;
}

std::size_t Ledger::ofAddress(const std::string& address) const
{
    auto it = m_addresses.find(address);
    return it == m_addresses.end() ? 0 : it->second;
}

} // namespace mirel::server
