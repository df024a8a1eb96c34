#include "Server/Community.h"

#include "Kit/Core/Uuid.h"
#include "Server/CommunityData.h"
#include "Server/TemplateCatalog.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace mirel::server {

namespace {
// A ticket is a user's whole proof of identity: 128 bits from the system's cryptographic source.
std::string randomTicket()
{
    return kit::randomHex();
}
} // namespace

Community::Community()
    : m_board(std::make_unique<CommunityData>(*this))
{
    auto folder = CommunityData::fixturesFolder();
    if (auto loaded = m_board->load(folder / "community.json"); !loaded)
        std::fprintf(stderr, "mirel-server: %s; the community starts empty\n", loaded.error().c_str());
    auto catalog = TemplateCatalog::load(folder / "catalog.json");
    if (!catalog)
        std::fprintf(stderr, "mirel-server: %s; the template catalogue starts empty\n", catalog.error().c_str());
    m_catalog = catalog ? std::move(*catalog) : std::make_unique<TemplateCatalog>();
}

Community::~Community() = default;

std::int64_t Community::nextId()
{
    std::scoped_lock lock(m_mutex);
    return m_nextId++;
}

double AddressPace::leftNow(const Bucket& bucket, std::chrono::steady_clock::time_point now) const
{
    const double seconds = std::chrono::duration<double>(now - bucket.at).count();
    return std::min<double>(m_burst, bucket.left + seconds / m_seconds);
}

void AddressPace::forgetSome(std::chrono::steady_clock::time_point now)
{
    std::erase_if(m_buckets, [&](const auto& entry) { return leftNow(entry.second, now) >= m_burst; });
    if (m_buckets.size() < kMaxAddresses)
        return;
    // Every one is still paced: the one nearest to whole goes (it gets a whole burst back).
    auto fullest = std::max_element(m_buckets.begin(), m_buckets.end(),
        [&](const auto& a, const auto& b) { return leftNow(a.second, now) < leftNow(b.second, now); });
    m_buckets.erase(fullest);
}

bool AddressPace::take(const std::string& address)
{
    const auto now = std::chrono::steady_clock::now();
    auto it = m_buckets.find(address);
    if (it == m_buckets.end()) {
        if (m_buckets.size() >= kMaxAddresses)
            forgetSome(now);
        it = m_buckets.emplace(address, Bucket{static_cast<double>(m_burst), now}).first;
    }
    Bucket& bucket = it->second;
    bucket.left = leftNow(bucket, now);
    bucket.at = now;
    if (bucket.left < 1)
        return false;
    bucket.left -= 1;
    return true;
}

std::string Community::signIn(const std::string& deviceId)
{
    return signInPaced(deviceId, nullptr).value_or("");
}

std::expected<std::string, std::string> Community::signInFrom(const std::string& deviceId, const std::string& address)
{
    return signInPaced(deviceId, &address);
}

bool Community::mayRename(const std::string& address)
{
    std::scoped_lock lock(m_mutex);
    return m_renames.take(address);
}

std::expected<std::string, std::string> Community::signInPaced(const std::string& deviceId, const std::string* address)
{
    std::vector<std::int64_t> dropped;
    std::string ticket;
    {
        std::scoped_lock lock(m_mutex);
        std::int64_t id;
        if (auto it = m_userByDevice.find(deviceId); it != m_userByDevice.end()) {
            id = it->second;
        } else {
            if (address && !m_newUsers.take(*address))
                return std::unexpected("新用户太多了，请稍后再试");
            while (m_signInOrder.size() >= kMaxDeviceUsers) {
                if (!dropOneDeviceUser(dropped))
                    break;
            }
            if (m_signInOrder.size() >= kMaxDeviceUsers)
                return std::unexpected("服务器的用户已满，请稍后再试");
            id = nextId();
            m_users[id] = CommunityUser{id, deviceId, "用户" + std::to_string(id), ""};
            m_userByDevice[deviceId] = id;
        }
        if (auto last = m_lastSignIn.find(id); last != m_lastSignIn.end())
            m_signInOrder.erase(last->second);
        // The seed data's users (bound to a device) are ordered too, but kept.
        m_lastSignIn[id] = ++m_signIns;
        m_signInOrder[m_signIns] = id;
        ticket = randomTicket();
        m_tickets[ticket] = id;
        auto& issued = m_ticketsOf[id];
        issued.push_back(ticket);
        while (issued.size() > kMaxTicketsPerUser) {
            m_tickets.erase(issued.front());
            issued.pop_front();
        }
    }
    // The community's records of them go too, under the board's own lock (never taken inside
    // this one's, which the board's handlers take inside theirs).
    if (!dropped.empty()) {
        std::scoped_lock lock(m_board->mutex());
        for (std::int64_t id : dropped) {
            if (!user(id))
                m_board->users.erase(id);
        }
    }
    return ticket;
}

bool Community::dropOneDeviceUser(std::vector<std::int64_t>& dropped)
{
    auto mayGo = [&](std::int64_t id) {
        auto user = m_users.find(id);
        return !m_kept.contains(id) && user != m_users.end() && !user->second.deviceId.empty();
    };
    // Among the oldest few that may go, one without a valid ticket goes first, one without a name
    // or an avatar before one with; else the oldest that may go.
    auto rank = [&](std::int64_t id) {
        auto tickets = m_ticketsOf.find(id);
        const bool signedIn = tickets != m_ticketsOf.end() && !tickets->second.empty();
        const CommunityUser& user = m_users.at(id);
        const bool named = user.name != "用户" + std::to_string(id) || !user.avatar.empty();
        return (signedIn ? 2 : 0) + (named ? 1 : 0);
    };
    auto chosen = m_signInOrder.end();
    int chosenRank = 0;
    int looked = 0;
    for (auto it = m_signInOrder.begin(); it != m_signInOrder.end(); ++it) {
        if (!mayGo(it->second))
            continue;
        const int r = rank(it->second);
        if (chosen == m_signInOrder.end() || r < chosenRank) {
            chosen = it;
            chosenRank = r;
        }
        if (chosenRank == 0 || ++looked >= 64)
            break;
    }
    if (chosen == m_signInOrder.end())
        return false;
    const std::int64_t id = chosen->second;
    m_signInOrder.erase(chosen);
    m_lastSignIn.erase(id);
    if (auto tickets = m_ticketsOf.find(id); tickets != m_ticketsOf.end()) {
        for (const std::string& ticket : tickets->second)
            m_tickets.erase(ticket);
        m_ticketsOf.erase(tickets);
    }
    m_userByDevice.erase(m_users[id].deviceId);
    m_users.erase(id);
    dropped.push_back(id);
    return true;
}

void Community::setEveryPicture(std::optional<StoredPicture> picture)
{
    std::scoped_lock lock(m_mutex);
    m_everyPicture = std::move(picture);
}

std::optional<StoredPicture> Community::everyPicture() const
{
    std::scoped_lock lock(m_mutex);
    return m_everyPicture;
}

void Community::keepUser(std::int64_t id)
{
    std::scoped_lock lock(m_mutex);
    m_kept.insert(id);
}

std::optional<CommunityUser> Community::userForTicket(const std::string& ticket) const
{
    std::scoped_lock lock(m_mutex);
    auto it = m_tickets.find(ticket);
    if (ticket.empty() || it == m_tickets.end())
        return std::nullopt;
    return user(it->second);
}

std::optional<CommunityUser> Community::user(std::int64_t id) const
{
    std::scoped_lock lock(m_mutex);
    auto it = m_users.find(id);
    if (it == m_users.end())
        return std::nullopt;
    return it->second;
}

bool Community::updateUser(const CommunityUser& user)
{
    std::scoped_lock lock(m_mutex);
    auto it = m_users.find(user.id);
    if (it == m_users.end())
        return false;
    it->second = user;
    return true;
}

void Community::revokeTicket(const std::string& ticket)
{
    std::scoped_lock lock(m_mutex);
    auto it = m_tickets.find(ticket);
    if (it == m_tickets.end())
        return;
    auto& issued = m_ticketsOf[it->second];
    issued.erase(std::remove(issued.begin(), issued.end(), ticket), issued.end());
    m_tickets.erase(it);
}

std::size_t Community::userCount() const
{
    std::scoped_lock lock(m_mutex);
    return m_users.size();
}

void Community::addUser(const CommunityUser& user)
{
    std::scoped_lock lock(m_mutex);
    m_users[user.id] = user;
    m_kept.insert(user.id); // the seed's users stay
    m_nextId = std::max(m_nextId, user.id + 1);
}

bool Community::bindDevice(const std::string& deviceId, std::int64_t userId)
{
    std::scoped_lock lock(m_mutex);
    auto user = m_users.find(userId);
    if (deviceId.empty() || user == m_users.end())
        return false;
    if (auto bound = m_userByDevice.find(deviceId); bound != m_userByDevice.end() && bound->second != userId)
        return false;
    m_userByDevice[deviceId] = userId;
    user->second.deviceId = deviceId;
    return true;
}

bool Community::isNameTaken(const std::string& name, std::int64_t exceptId) const
{
    std::scoped_lock lock(m_mutex);
    for (const auto& [id, user] : m_users) {
        if (id != exceptId && user.name == name)
            return true;
    }
    return false;
}

void Community::storePicture(const std::string& path, StoredPicture picture)
{
    std::scoped_lock lock(m_mutex);
    m_pictures[path] = std::move(picture);
}

bool Community::storeUpload(const std::string& path, StoredPicture picture)
{
    if (picture.bytes.size() > kMaxUnclaimedBytes)
        return false;
    std::scoped_lock lock(m_mutex);
    m_unclaimedBytes += picture.bytes.size();
    m_pictures[path] = std::move(picture);
    m_unclaimed.push_back(path);
    // The one just stored is last and is never chosen, so there is always another to drop while
    // the room is overrun (it fits alone).
    while (m_unclaimed.size() > 1 && (m_unclaimed.size() > kMaxUnclaimedUploads || m_unclaimedBytes > kMaxUnclaimedBytes)) {
        // What each address holds: at most kMaxUnclaimedUploads + 1 entries to count, a few
        // times per upload at the most.
        struct Held {
            std::size_t count = 0;
            std::size_t bytes = 0;
        };
        std::map<std::string, Held> held;
        for (const auto& unclaimed : m_unclaimed) {
            if (auto it = m_pictures.find(unclaimed); it != m_pictures.end()) {
                Held& h = held[it->second.senderAddress];
                ++h.count;
                h.bytes += it->second.bytes.size();
            }
        }
        const bool overCount = m_unclaimed.size() > kMaxUnclaimedUploads;
        const bool overBytes = m_unclaimedBytes > kMaxUnclaimedBytes;
        const std::size_t holders = std::max<std::size_t>(1, held.size());
        const std::size_t shareCount = std::max(kMaxUnclaimedUploads / holders, kUploadShareCount);
        const std::size_t shareBytes = std::max(kMaxUnclaimedBytes / holders, kUploadShareBytes);
        // Over its share by the measure the room is over by.
        auto overShare = [&](const std::string& address) {
            const Held& h = held[address];
            return (overCount && h.count > shareCount) || (overBytes && h.bytes > shareBytes);
        };
        const auto justStored = std::prev(m_unclaimed.end());
        auto victim = std::find_if(m_unclaimed.begin(), justStored, [&](const std::string& unclaimed) {
            auto it = m_pictures.find(unclaimed);
            return it == m_pictures.end() || overShare(it->second.senderAddress);
        });
        if (victim == justStored)
            victim = m_unclaimed.begin();
        if (auto it = m_pictures.find(*victim); it != m_pictures.end()) {
            m_unclaimedBytes -= it->second.bytes.size();
            m_pictures.erase(it);
        }
        m_unclaimed.erase(victim);
    }
    return true;
}

std::size_t Community::unclaimedUploads() const
{
    std::scoped_lock lock(m_mutex);
    return m_unclaimed.size();
}

std::size_t Community::unclaimedBytes() const
{
    std::scoped_lock lock(m_mutex);
    return m_unclaimedBytes;
}

void Community::claimPicture(const std::string& path)
{
    std::scoped_lock lock(m_mutex);
    auto it = std::find(m_unclaimed.begin(), m_unclaimed.end(), path);
    if (it == m_unclaimed.end())
        return;
    if (auto picture = m_pictures.find(path); picture != m_pictures.end())
        m_unclaimedBytes -= picture->second.bytes.size();
    m_unclaimed.erase(it);
}

void Community::setPictureBase(const std::string& base)
{
    std::scoped_lock lock(m_mutex);
    m_pictureBase = base;
}

std::string Community::pictureBase() const
{
    std::scoped_lock lock(m_mutex);
    return m_pictureBase;
}

std::optional<StoredPicture> Community::picture(const std::string& path) const
{
    std::scoped_lock lock(m_mutex);
    auto it = m_pictures.find(path);
    if (it == m_pictures.end())
        return std::nullopt;
    return it->second;
}

void Community::addEvent(const kit::Json& event)
{
    std::string text = event.dump(-1, ' ', false, kit::Json::error_handler_t::replace);
    std::scoped_lock lock(m_mutex);
    m_eventBytes += text.size();
    m_events.push_back(std::move(text));
    while (!m_events.empty() && (m_events.size() > kMaxEvents || m_eventBytes > kMaxEventBytes)) {
        m_eventBytes -= m_events.front().size();
        m_events.pop_front();
    }
}

std::vector<kit::Json> Community::events() const
{
    std::scoped_lock lock(m_mutex);
    std::vector<kit::Json> out;
    out.reserve(m_events.size());
    for (const std::string& text : m_events)
        out.push_back(kit::Json::parse(text, nullptr, false));
    return out;
}

std::size_t Community::eventBytes() const
{
    std::scoped_lock lock(m_mutex);
    return m_eventBytes;
}

void Community::clearEventsForTesting()
{
    std::scoped_lock lock(m_mutex);
    m_events.clear();
    m_eventBytes = 0;
}

} // namespace mirel::server
