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

bool Ledger::stillInWindow(TimePoint at, TimePoint now) const
{
    return now - at < m_bounds.shareWindow;
}

std::size_t Ledger::inWindow(const Window& window, TimePoint now) const
{
    std::size_t sum = window.sum;
    for (const Window::Slot& slot : window.slots) {
        if (stillInWindow(slot.start, now))
            break;
        sum -= slot.bytes;
    }
    return sum;
}

void Ledger::prune(Window& window, TimePoint now) const
{
    auto stale = std::find_if(window.slots.begin(), window.slots.end(), [&](const Window::Slot& slot) { return stillInWindow(slot.start, now); });
    for (auto it = window.slots.begin(); it != stale; ++it)
        window.sum -= it->bytes;
    window.slots.erase(window.slots.begin(), stale);
}

void Ledger::add(Window& window, TimePoint now, std::size_t bytes)
{
    prune(window, now);
    const auto slotLength = m_bounds.shareWindow / 24;
    if (window.slots.empty() || now - window.slots.back().start >= slotLength)
        window.slots.push_back({now, 0});
    window.slots.back().bytes += bytes;
    window.sum += bytes;
}

void Ledger::remove(Window& window, TimePoint at, std::size_t bytes)
{
    // The slot it was added in, when it is still counted: the last that started at or before it.
    for (auto it = window.slots.rbegin(); it != window.slots.rend(); ++it) {
        if (it->start <= at) {
            const std::size_t off = std::min(bytes, it->bytes);
            it->bytes -= off;
            window.sum -= off;
            return;
        }
    }
}

std::size_t Ledger::overKept(const Address& address)
{
    return address.young > address.kept ? address.young - address.kept : 0;
}

std::size_t Ledger::keptForNext() const
{
    const std::size_t left = m_bounds.newcomersPart > m_kept ? m_bounds.newcomersPart - m_kept : 0;
    return left / std::max<std::size_t>(m_bounds.newcomerShares, 1);
}

void Ledger::setHeld(Address& address, std::size_t young, std::size_t kept) const
{
    m_newcomers = m_newcomers - address.young + young;
    m_kept = m_kept - address.kept + kept;
    m_firstCome -= overKept(address);
    address.young = young;
    address.kept = kept;
    m_firstCome += overKept(address);
}

std::optional<std::size_t> Ledger::drawFor(const Address& address, std::size_t young, std::size_t newcomers, std::size_t keptAll) const
{
    const std::size_t part = m_bounds.newcomersPart;
    const std::size_t overBefore = overKept(address);
    const std::size_t overAfter = young > address.kept ? young - address.kept : 0;
    const std::size_t others = m_firstCome - overBefore;
    if (overAfter <= overBefore || within(others, overAfter, part))
        return 0;
    // The first-come part is full: what does not fit there comes from what is not kept for any
    // newcomer yet, for an address within its equal share of the kept-back part.
    const std::size_t draw = overAfter - std::max(part > others ? part - others : 0, overBefore);
    if (young > part / std::max<std::size_t>(newcomers, 1) || !within(keptAll, draw, part))
        return std::nullopt;
    return draw;
}

std::size_t Ledger::youngPart(const Address& address, const Charge& charged)
{
    // The record's cost stays while the address is a newcomer.
    if (!address.newcomer || charged.at < address.firstSeen)
        return 0;
    return std::min(charged.bytes, address.young - std::min(address.young, address.cost));
}

void Ledger::age(TimePoint now) const
{
    // Each newcomer has one entry, made with its record: the record is not forgotten before it.
    while (!m_firstSeen.empty() && now - m_firstSeen.front().first >= m_bounds.newcomerFor) {
        auto address = m_addresses.find(m_firstSeen.front().second);
        m_firstSeen.pop_front();
        setHeld(address->second, 0, 0);
        address->second.newcomer = false;
        forgetIfEmpty(address, now);
    }
}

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
    const TimePoint at = now();
    age(at);
    // What the item was charged goes as this comes: from the total, from the user's share and this
    // address's when it was counted there, and from the newcomers' part when it was.
    const Charge* before = chargeFor(user, item);
    const std::size_t freed = before ? before->bytes : 0;
    const bool freedInWindow = before && stillInWindow(before->at, at);
    const std::size_t freedOfUser = freedInWindow ? freed : 0;
    const std::size_t freedHere = freedInWindow && before->address == address ? freed : 0;
    auto known = m_addresses.find(address);
    const bool fresh = known == m_addresses.end();
    const bool young = fresh ? m_bounds.newcomerFor.count() > 0 : known->second.newcomer;
    const std::size_t record = fresh && bytes > 0 ? m_bounds.addressCost : 0;
    const std::size_t freedYoung = !fresh && before && before->address == address ? youngPart(known->second, *before) : 0;
    if (!within(m_total - freed, bytes + record, m_bounds.total))
        return Refusal::Full;
    if (!within(ofUser(user) - std::min(freedOfUser, ofUser(user)), bytes, m_bounds.userShare))
        return Refusal::UserFull;
    if (!within(ofAddress(address) - std::min(freedHere, ofAddress(address)), bytes, m_bounds.addressShare))
        return Refusal::AddressFull;
    if (young) {
        // Within what is kept for it, a newcomer always adds; past it, from the first-come part
        // while that has room, and then from what is not kept for anyone yet while the address
        // holds no more than its equal share of the kept-back part. So those filling the
        // newcomers' room are refused first, never one within what was kept for it.
        Address next;
        next.young = fresh ? 0 : known->second.young;
        next.kept = fresh ? keptForNext() : known->second.kept;
        const std::size_t newcomers = m_firstSeen.size() + (fresh ? 1 : 0);
        const std::size_t keptAll = m_kept + (fresh ? next.kept : 0);
        if (!drawFor(next, next.young - freedYoung + record + bytes, newcomers, keptAll))
            return Refusal::NewcomersFull;
    }
    m_pace.setRate(m_bounds.addressBurst, m_bounds.addressByteSeconds);
    if (bytes > freedHere && !m_pace.has(address, static_cast<double>(bytes - freedHere)))
        return Refusal::AddressPace;
    return std::nullopt;
}

void Ledger::charge(std::int64_t user, const std::string& address, std::size_t bytes, const Item* item)
{
    const TimePoint at = now();
    age(at);
    std::size_t freedHere = 0;
    if (const Charge* before = chargeFor(user, item)) {
        freedHere = before->address == address && stillInWindow(before->at, at) ? before->bytes : 0;
        credit(user, *item);
    }
    if (bytes == 0)
        return; // nothing to count, and no account made for it
    m_pace.setRate(m_bounds.addressBurst, m_bounds.addressByteSeconds);
    if (bytes > freedHere)
        m_pace.take(address, static_cast<double>(bytes - freedHere));
    auto [where, made] = m_addresses.try_emplace(address);
    Address& record = where->second;
    if (made) {
        record.firstSeen = at;
        record.cost = m_bounds.addressCost;
        m_total += record.cost;
        if (m_bounds.newcomerFor.count() > 0) {
            record.newcomer = true;
            setHeld(record, 0, keptForNext());
            m_firstSeen.emplace_back(at, address);
        }
    }
    m_total += bytes;
    add(record.window, at, bytes);
    if (record.newcomer) {
        // Drawn as refusal() found it may be (its record's cost with its first bytes, as there).
        const std::size_t young = record.young + (made ? record.cost : 0) + bytes;
        const std::size_t draw = drawFor(record, young, m_firstSeen.size(), m_kept).value_or(0);
        setHeld(record, young, record.kept + std::min(draw, m_bounds.newcomersPart - std::min(m_kept, m_bounds.newcomersPart)));
    }
    Account& account = m_users[user];
    add(account.window, at, bytes);
    if (item)
        account.notes[*item] = Charge {address, bytes, at};
    // After the charge, so the record just counted is not forgotten under it.
    sweepSome(at);
}

std::optional<Ledger::Refusal> Ledger::take(std::int64_t user, const std::string& address, std::size_t bytes, const Item* item)
{
    auto refused = refusal(user, address, bytes, item);
    if (!refused)
        charge(user, address, bytes, item);
    return refused;
}

void Ledger::forgetIfEmpty(std::map<std::string, Address>::iterator address, TimePoint at) const
{
    // A newcomer's record stays through its hour, so it is seen, counted and kept for once.
    if (address->second.newcomer)
        return;
    prune(address->second.window, at);
    if (address->second.window.sum != 0)
        return;
    m_total -= address->second.cost;
    m_addresses.erase(address);
}

void Ledger::sweepSome(TimePoint at)
{
    // Two a charge: every address is looked at again within as many charges as there are
    // addresses, so one whose day went by without a word is forgotten.
    for (int i = 0; i < 2 && !m_addresses.empty(); ++i) {
        auto it = m_addresses.upper_bound(m_sweptTo);
        if (it == m_addresses.end())
            it = m_addresses.begin();
        m_sweptTo = it->first;
        forgetIfEmpty(it, at);
    }
}

void Ledger::uncharge(std::int64_t user, const Charge& charged)
{
    const TimePoint at = now();
    age(at);
    m_total -= charged.bytes;
    if (auto address = m_addresses.find(charged.address); address != m_addresses.end()) {
        if (stillInWindow(charged.at, at))
            remove(address->second.window, charged.at, charged.bytes);
        setHeld(address->second, address->second.young - youngPart(address->second, charged), address->second.kept);
        forgetIfEmpty(address, at);
    }
    if (auto account = m_users.find(user); account != m_users.end()) {
        if (stillInWindow(charged.at, at))
            remove(account->second.window, charged.at, charged.bytes);
        prune(account->second.window, at);
        if (account->second.window.sum == 0 && account->second.notes.empty())
            m_users.erase(account);
    }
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
    uncharge(user, charged);
}

void Ledger::creditAll(std::int64_t user)
{
    auto account = m_users.find(user);
    if (account == m_users.end())
        return;
    std::map<Item, Charge> notes = std::move(account->second.notes);
    account->second.notes.clear();
    for (const auto& [item, charged] : notes)
        uncharge(user, charged);
    m_users.erase(user);
}

std::size_t Ledger::ofUser(std::int64_t user) const
{
    auto it = m_users.find(user);
    return it == m_users.end() ? 0 : inWindow(it->second.window, now());
}

std::size_t Ledger::ofAddress(const std::string& address) const
{
    auto it = m_addresses.find(address);
    return it == m_addresses.end() ? 0 : inWindow(it->second.window, now());
}

std::size_t Ledger::total() const
{
    age(now());
    return m_total;
}

std::size_t Ledger::ofNewcomers() const
{
    age(now());
    return m_newcomers;
}

bool Ledger::holdsFor(std::int64_t user) const
{
    auto it = m_users.find(user);
    return it != m_users.end() && !it->second.notes.empty();
}

std::size_t Ledger::addressesKept() const
{
    age(now());
    return m_addresses.size();
}

std::size_t Ledger::keptBackLeft() const
{
    age(now());
    return m_bounds.newcomersPart - std::min(m_kept, m_bounds.newcomersPart);
}

std::size_t Ledger::newcomers() const
{
    age(now());
    return m_firstSeen.size(); // one entry a newcomer's record
}

std::optional<Ledger::Newcomer> Ledger::newcomer(const std::string& address) const
{
    const TimePoint at = now();
    age(at);
    auto it = m_addresses.find(address);
    if (it == m_addresses.end() || !it->second.newcomer)
        return std::nullopt;
    return Newcomer {it->second.young, it->second.kept};
}

} // namespace mirel::server
