#include "Server/Community.h"

#include "Kit/Core/Files.h"
#include "Kit/Core/Uuid.h"
#include "Server/CommunityData.h"
#include "Server/TemplateCatalog.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <set>
#include <string_view>

namespace mirel::server {

namespace {
// A ticket is a user's whole proof of identity: 128 bits from the system's cryptographic source.
std::string randomTicket()
{
    return kit::randomHex();
}

// Whether a failed write ran out of disk (or of the user's quota): the kit's writes end what they
// say with the system's own words for why. A write past the process's file size limit (EFBIG: an
// operator's ulimit -f, or the service manager's) counts as full too: no retry soon mends it.
bool saysDiskFull(std::string_view error)
{
    return error.ends_with(std::strerror(ENOSPC)) || error.ends_with(std::strerror(EDQUOT)) || error.ends_with(std::strerror(EFBIG));
}
} // namespace

Community::Community(const std::optional<std::filesystem::path>& dataFolder)
    : m_board(std::make_unique<CommunityData>(*this))
{
    if (auto store = PictureStore::open(dataFolder)) {
        m_store = std::move(*store);
        m_store->setRoom(defaultUploadRoom());
        m_store->setDiskBound(DiskBound {kMaxStoredBytes, kStoredShareBytes});
    } else {
        m_dataError = store.error(); // no picture can be stored; the program says so and stops
    }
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

bool AddressPace::has(const std::string& address, double amount) const
{
    auto it = m_buckets.find(address);
    return amount <= (it == m_buckets.end() ? m_burst : leftNow(it->second, m_clock()));
}

bool AddressPace::take(const std::string& address, double amount)
{
    const auto now = m_clock();
    auto it = m_buckets.find(address);
    if (it == m_buckets.end()) {
        if (m_buckets.size() >= kMaxAddresses)
            forgetSome(now);
        it = m_buckets.emplace(address, Bucket{static_cast<double>(m_burst), now}).first;
    }
    Bucket& bucket = it->second;
    bucket.left = leftNow(bucket, now);
    bucket.at = now;
    if (bucket.left < amount)
        return false;
    bucket.left -= amount;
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

Community::WritePace Community::mayWrite(const std::string& address, std::int64_t user)
{
    std::scoped_lock lock(m_mutex);
    const std::string userKey = std::to_string(user);
    if (!m_writesByUser.has(userKey))
        return WritePace::UserTooFast;
    if (!m_writesByAddress.has(address))
        return WritePace::AddressTooFast;
    m_writesByUser.take(userKey);
    m_writesByAddress.take(address);
    return WritePace::Free;
}

std::expected<std::string, std::string> Community::signInPaced(const std::string& deviceId, const std::string* address)
{
    std::scoped_lock lock(m_mutex);
    // The server's own sign-ins (the seed, tests, benches) share the address "".
    const std::string where = address ? *address : std::string {};
    std::int64_t id;
    if (auto it = m_userByDevice.find(deviceId); it != m_userByDevice.end()) {
        id = it->second;
    } else {
        if (address && !m_newUsers.has(*address))
            return std::unexpected("新用户太多了，请稍后再试");
        if (m_places.size() >= m_maxDeviceUsers && !makeRoomFor())
            return std::unexpected("服务器的用户已满，请稍后再试");
        if (address)
            m_newUsers.take(*address);
        id = nextId();
        m_users[id] = CommunityUser{id, deviceId, "用户" + std::to_string(id), ""};
        m_userByDevice[deviceId] = id;
    }
    // The seed data's users (bound to a device) hold places too, but are kept.
    place(id, where);
    std::string ticket = randomTicket();
    m_tickets[ticket] = id;
    auto& issued = m_ticketsOf[id];
    issued.push_back(ticket);
    while (issued.size() > kMaxTicketsPerUser) {
        m_tickets.erase(issued.front());
        issued.pop_front();
    }
    return ticket;
}

void Community::place(std::int64_t id, const std::string& address)
{
    if (auto before = m_places.find(id); before != m_places.end()) {
        auto of = m_placesOf.find(before->second.address);
        of->second.erase(before->second.signIn);
        if (of->second.empty())
            m_placesOf.erase(of);
    }
    const std::uint64_t signIn = ++m_signIns;
    m_places[id] = Place {address, signIn};
    m_placesOf[address][signIn] = id;
}

bool Community::mayBeDropped(std::int64_t id) const
{
    auto user = m_users.find(id);
    return !m_kept.contains(id) && user != m_users.end() && !user->second.deviceId.empty();
}

bool Community::mayMakeRoom(std::int64_t id) const
{
    return mayBeDropped(id) && !shielded(id);
}

bool Community::shielded(std::int64_t id) const
{
    // Its waiting upload was answered as stored (or is being written, and will be): it is kept
    // until claimed or its wait ends, and only its sender may claim it.
    return m_store && m_store->hasWaitingFrom(id);
}

std::size_t Community::shieldShare(const std::string& address) const
{
    // The addresses with a stake in the places: those holding some, those whose uploads wait (a
    // user's upload may come from elsewhere than their place) and this one. One share more than
    // them, so that within their shares they always leave a share of the places to turn over for
    // newcomers. At least one: a user of any address may send a picture.
    const auto& waiting = m_store->waitingByAddress();
    std::size_t stakes = m_placesOf.size();
    for (const auto& [from, senders] : waiting)
        stakes += m_placesOf.contains(from) ? 0 : 1;
    stakes += m_placesOf.contains(address) || waiting.contains(address) ? 0 : 1;
    return std::max<std::size_t>(1, m_maxDeviceUsers / (stakes + 1));
}

bool Community::overShieldShare(const std::string& address, std::int64_t sender) const
{
    if (!m_store || !mayBeDropped(sender))
        return false; // nobody takes the place of one who is kept, or holds none
    // Counted by the address the uploads come from, which a client cannot choose as it chooses
    // the address of a user's place (any sign-in moves it).
    const PictureStore::Senders& senders = m_store->sendersWaitingFrom(address);
    std::size_t count = senders.contains(sender) ? 0 : 1;
    for (const auto& [id, uploads] : senders)
        count += mayBeDropped(id) ? 1 : 0;
    const std::size_t share = shieldShare(address);
    if (count > share)
        return true;
    // Each address's share is that of the moment its uploads came, and addresses coming in turn
    // have shares that sum past the places (a half, a third, a quarter...): the users shielded
    // by all of them together leave this address's share of the places to turn over.
    if (shielded(sender))
        return false; // shielded already: the users shielded together stay as many
    std::set<std::int64_t> all {sender};
    for (const auto& [from, users] : m_store->waitingByAddress())
        for (const auto& [id, uploads] : users)
            if (mayBeDropped(id))
                all.insert(id);
    return all.size() + std::min(share, m_maxDeviceUsers) > m_maxDeviceUsers;
}

bool Community::savedNothing(std::int64_t id) const
{
    const CommunityUser& user = m_users.at(id);
    return user.name == "用户" + std::to_string(id) && user.avatar.empty() && !m_wrote.contains(id) && !m_board->ledger().holdsFor(id);
}

bool Community::makeRoomFor()
{
    if (m_store)
        m_store->removeExpired(); // an upload past its wait holds its sender no longer
    // Every address, the one holding the most places first; the new device's own among them (an
    // address holding every place gives one of its own).
    std::vector<std::pair<std::size_t, const std::map<std::uint64_t, std::int64_t>*>> holding;
    holding.reserve(m_placesOf.size());
    for (const auto& [where, places] : m_placesOf)
        holding.emplace_back(places.size(), &places);
    std::stable_sort(holding.begin(), holding.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    // Addresses holding as many places are weighed together (a table of home addresses of one
    // place each): their order as text chooses nobody. Of those that may go, one who saved nothing
    // first, else the one signed in longest ago; when none of them may go, the addresses holding
    // fewer give.
    for (std::size_t from = 0; from < holding.size();) {
        struct Candidate {
            std::int64_t id = 0;
            std::uint64_t signIn = 0;
            bool savedNothing = false;
        };
        std::optional<Candidate> chosen;
        std::size_t to = from;
        for (; to < holding.size() && holding[to].first == holding[from].first; ++to) {
            for (const auto& [signIn, id] : *holding[to].second) {
                if (chosen && chosen->savedNothing && signIn > chosen->signIn)
                    break; // none later in this address can be chosen over it
                if (!mayMakeRoom(id))
                    continue;
                const bool nothing = savedNothing(id);
                if (!chosen || (nothing && !chosen->savedNothing) || (nothing == chosen->savedNothing && signIn < chosen->signIn))
                    chosen = Candidate {id, signIn, nothing};
                if (nothing)
                    break; // the first who saved nothing of this address is its best
            }
        }
        if (chosen) {
            dropDeviceUser(chosen->id);
            return true;
        }
        from = to;
    }
    return false;
}

void Community::dropDeviceUser(std::int64_t id)
{
    if (auto at = m_places.find(id); at != m_places.end()) {
        auto of = m_placesOf.find(at->second.address);
        of->second.erase(at->second.signIn);
        if (of->second.empty())
            m_placesOf.erase(of);
        m_places.erase(at);
    }
    m_wrote.erase(id);
    if (auto tickets = m_ticketsOf.find(id); tickets != m_ticketsOf.end()) {
        for (const std::string& ticket : tickets->second)
            m_tickets.erase(ticket);
        m_ticketsOf.erase(tickets);
    }
    m_userByDevice.erase(m_users[id].deviceId);
    const std::string avatar = m_users[id].avatar;
    m_users.erase(id);
    letGoOfAvatar(avatar);
    // What they added goes with them (the board's records share this lock); their posts and
    // replies stay.
    m_board->dropUser(id);
}

bool Community::pictureNamed(const std::string& path) const
{
    std::scoped_lock lock(m_mutex);
    // Posts and replies keep their pictures for good (claimPicture), so what a picture kept while
    // named can be named by is an avatar.
    return std::any_of(m_users.begin(), m_users.end(), [&](const auto& entry) { return entry.second.avatar == path; });
}

void Community::letGoOfAvatar(const std::string& path)
{
    if (!path.empty() && m_store && !pictureNamed(path))
        m_store->removeUnnamed(path);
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

void Community::noteWriter(std::int64_t id)
{
    std::scoped_lock lock(m_mutex);
    if (m_users.contains(id))
        m_wrote.insert(id);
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
    const std::string before = it->second.avatar;
    it->second = user;
    if (user.avatar != before) {
        if (m_store && !user.avatar.empty())
            m_store->claimWhileNamed(user.avatar);
        letGoOfAvatar(before);
    }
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

UploadRoom Community::defaultUploadRoom()
{
    return UploadRoom {kMaxUnclaimedBytes, kMaxUnclaimedUploads, kUploadShareBytes, kUploadShareCount, kUnclaimedFor};
}

bool Community::writePicture(const PictureStore::Reservation& room, const std::string& path, StoredPicture picture, StoreRefusal* why)
{
    // The file is written under a temporary name and renamed, outside the lock: other requests go
    // on meanwhile, and the room is already held, so nothing can take it.
    auto written = kit::writeFileAtomically(m_store->fileFor(room), picture.bytes);
    std::scoped_lock lock(m_mutex);
    if (!written) {
        m_store->release(room);
        std::fprintf(stderr, "mirel-server: a picture could not be stored: %s\n", written.error().c_str());
        if (why)
            *why = saysDiskFull(written.error()) ? StoreRefusal::DiskFull : StoreRefusal::WriteFailed;
        return false;
    }
    m_store->commit(room, path, PictureFacts {std::move(picture.contentType), std::move(picture.senderAddress), picture.sender});
    return true;
}

bool Community::storePicture(const std::string& path, StoredPicture picture)
{
    std::optional<PictureStore::Reservation> room;
    {
        std::scoped_lock lock(m_mutex);
        if (m_store)
            room = m_store->reserveKept(picture.bytes.size());
    }
    return room && writePicture(*room, path, std::move(picture));
}

namespace {
Community::StoreRefusal storeRefusalOf(PictureStore::Refusal why)
{
    switch (why) {
    case PictureStore::Refusal::Disk:
        return Community::StoreRefusal::DiskFull;
    case PictureStore::Refusal::AddressDisk:
        return Community::StoreRefusal::AddressDiskFull;
    case PictureStore::Refusal::Room:
        break;
    }
    return Community::StoreRefusal::NoRoom;
}
} // namespace

void Community::setDiskBound(const DiskBound& bound)
{
    std::scoped_lock lock(m_mutex);
    if (m_store)
        m_store->setDiskBound(bound);
}

std::optional<Community::StoreRefusal> Community::uploadRefusal(const std::string& address, std::int64_t sender, std::size_t bytes)
{
    std::scoped_lock lock(m_mutex);
    if (!m_store)
        return StoreRefusal::NoRoom;
    if (auto why = m_store->refusalFor(address, bytes))
        return storeRefusalOf(*why);
    if (overShieldShare(address, sender))
        return StoreRefusal::AddressWaitingFull;
    return std::nullopt;
}

bool Community::storeUpload(const std::string& path, StoredPicture picture, StoreRefusal* why)
{
    std::optional<PictureStore::Reservation> room;
    {
        std::scoped_lock lock(m_mutex);
        // Its sender was signed in before its decode, outside the lock: a newcomer may have taken
        // their place since, and an upload nobody can claim is not answered as stored.
        if (picture.sender != 0 && !m_users.contains(picture.sender)) {
            if (why)
                *why = StoreRefusal::SenderGone;
            return false;
        }
        // Checked and reserved in one step: from its reservation the upload shields its sender, so
        // no other upload can pass the same share meanwhile.
        if (auto refused = uploadRefusal(picture.senderAddress, picture.sender, picture.bytes.size())) {
            if (why)
                *why = *refused;
            return false;
        }
        room = m_store->reserveUpload(picture.senderAddress, picture.sender, picture.bytes.size());
    }
    return room && writePicture(*room, path, std::move(picture), why);
}

std::size_t Community::unclaimedUploads() const
{
    std::scoped_lock lock(m_mutex);
    return m_store ? m_store->unclaimedUploads() : 0;
}

std::size_t Community::unclaimedBytes() const
{
    std::scoped_lock lock(m_mutex);
    return m_store ? m_store->unclaimedBytes() : 0;
}

void Community::claimPicture(const std::string& path)
{
    std::scoped_lock lock(m_mutex);
    if (m_store)
        m_store->claim(path);
}

bool Community::claimPicturesNamedBy(const std::vector<std::string>& paths, std::int64_t user)
{
    std::scoped_lock lock(m_mutex);
    // The seed's drawn pictures wait for nothing: only uploads are checked.
    for (const std::string& path : paths) {
        if (path.starts_with("up/") && !mayNamePicture(path, user))
            return false;
    }
    for (const std::string& path : paths)
        claimPicture(path);
    return true;
}

std::filesystem::path Community::pictureFolder() const
{
    std::scoped_lock lock(m_mutex);
    return m_store ? m_store->folder() : std::filesystem::path {};
}

std::optional<std::string> Community::dataError() const
{
    std::scoped_lock lock(m_mutex);
    if (m_store)
        return std::nullopt;
    return m_dataError;
}

void Community::setUploadRoomForTesting(const UploadRoom& room)
{
    std::scoped_lock lock(m_mutex);
    if (m_store)
        m_store->setRoom(room);
}

void Community::setClockForTesting(PictureStore::Clock clock)
{
    std::scoped_lock lock(m_mutex);
    if (m_store)
        m_store->setClock(std::move(clock));
}

void Community::setMaxDeviceUsersForTesting(std::size_t places)
{
    std::scoped_lock lock(m_mutex);
    m_maxDeviceUsers = places;
}

void Community::setPaceClockForTesting(const PictureStore::Clock& clock)
{
    std::scoped_lock lock(m_mutex);
    for (AddressPace* pace : {&m_newUsers, &m_renames, &m_writesByUser, &m_writesByAddress})
        pace->setClock(clock);
    m_clock = clock;
    m_board->ledger().setClock(clock);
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

bool Community::hasPicture(const std::string& path) const
{
    std::scoped_lock lock(m_mutex);
    return m_store && m_store->find(path).has_value();
}

bool Community::mayNamePicture(const std::string& path, std::int64_t user) const
{
    std::scoped_lock lock(m_mutex);
    return m_store && m_store->mayName(path, user);
}

std::optional<StoredPicture> Community::picture(const std::string& path) const
{
    std::optional<PictureStore::Found> found;
    {
        std::scoped_lock lock(m_mutex);
        if (m_store)
            found = m_store->find(path);
    }
    if (!found)
        return std::nullopt;
    // Read outside the lock. A file is only ever replaced whole, so this reads all of one picture;
    // nothing when an upload's wait ended just now and its file went.
    auto bytes = kit::readFile(found->file);
    if (!bytes)
        return std::nullopt;
    return StoredPicture {std::move(*bytes), std::move(found->facts.contentType), std::move(found->facts.senderAddress), found->facts.sender};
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
