#include "Server/Ledger.h"


namespace mirel::server {

namespace {
// Written as a subtraction from the bound, so no sum can wrap.
bool within(std::size_t used, std::size_t adding, std::size_t bound)
{
    return used <= bound && adding <= bound - used;
}
} // namespace

const Ledger::Charge* Ledger::chargeFor(std::int64_t user, const Item* item) const
{
    auto account = m_users.find(user);
    if (!item || account == m_users.end())
        return nullptr;
    auto note = account->second.notes.find(*item);
    return note == account->second.notes.end() ? nullptr : &note->second;
}

std::optional<Ledger::Refusal> Ledger::refusal(std::int64_t user, const std::string& address, std::size_t bytes, const Item* item) const
{
    // What the item was charged goes as this comes: from the total and the user's account, and
    // from this address's when it was charged here.
    const Charge* before = chargeFor(user, item);
    const std::size_t freed = before ? before->bytes : 0;
    const std::size_t freedHere = before && before->address == address ? freed : 0;
    if (!within(m_total - freed, bytes, m_bounds.total))
        return Refusal::Full;
    if (!within(ofUser(user) - freed, bytes, m_bounds.userShare))
        return Refusal::UserFull;
    if (!within(ofAddress(address) - freedHere, bytes, m_bounds.addressShare))
        return Refusal::AddressFull;
    m_pace.setRate(m_bounds.addressBurst, m_bounds.addressByteSeconds);
    if (bytes > freedHere && !m_pace.has(address, static_cast<double>(bytes - freedHere)))
        return Refusal::AddressPace;
    return std::nullopt;
}

void Ledger::charge(std::int64_t user, const std::string& address, std::size_t bytes, const Item* item)
{
    std::size_t freedHere = 0;
    if (const Charge* before = chargeFor(user, item)) {
        freedHere = before->address == address ? before->bytes : 0;
        credit(user, *item);
    }
    if (bytes == 0)
        return; // nothing to count, and no account made for it
    m_pace.setRate(m_bounds.addressBurst, m_bounds.addressByteSeconds);
    if (bytes > freedHere)
        m_pace.take(address, static_cast<double>(bytes - freedHere));
    m_total += bytes;
    m_addresses[address] += bytes;
    Account& account = m_users[user];
    account.bytes += bytes;
    account.byAddress[address] += bytes;
    if (item)
        account.notes[*item] = Charge {address, bytes};
}

std::optional<Ledger::Refusal> Ledger::take(std::int64_t user, const std::string& address, std::size_t bytes, const Item* item)
{
    auto refused = refusal(user, address, bytes, item);
    if (!refused)
        charge(user, address, bytes, item);
    return refused;
}

void Ledger::uncharge(std::map<std::int64_t, Account>::iterator account, const std::string& address, std::size_t bytes)
{
    m_total -= bytes;
    if (auto it = m_addresses.find(address); it != m_addresses.end() && (it->second -= bytes) == 0)
        m_addresses.erase(it);
    if (auto it = account->second.byAddress.find(address); it != account->second.byAddress.end() && (it->second -= bytes) == 0)
        account->second.byAddress.erase(it);
    if ((account->second.bytes -= bytes) == 0)
        m_users.erase(account);
}

void Ledger::credit(std::int64_t user, const Item& item)
{
    auto account = m_users.find(user);
    if (account == m_users.end())
        return;
    auto note = account->second.notes.find(item);
    if (note == account->second.notes.end())
        return;
    const Charge charged = std::move(note->second);
    account->second.notes.erase(note);
    uncharge(account, charged.address, charged.bytes);
}

void Ledger::creditAll(std::int64_t user)
{
    auto account = m_users.find(user);
    if (account == m_users.end())
        return;
    const std::map<std::string, std::size_t> byAddress = std::move(account->second.byAddress);
    account->second.byAddress.clear();
    for (const auto& [address, bytes] : byAddress) {
        if (auto it = m_addresses.find(address); it != m_addresses.end() && (it->second -= bytes) == 0)
            m_addresses.erase(it);
        m_total -= bytes;
    }
    m_users.erase(account);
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
