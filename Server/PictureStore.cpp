/*
 * Keeps the books for pictures stored as numbered files: which path names which file, who sent it,
 * and how much room it takes. An upload passes from reserveUpload to either commit or release,
 * then waits until a claim ends its wait or removeExpired drops it. Two separate accounts follow
 * it: hold and letGo count it only while it is unclaimed, store and unstore for as long as its
 * file is kept. Each amount added must be taken off once, with the same address and size, or the
 * unsigned totals wrap.
 */
#include "Server/PictureStore.h"

#include "Kit/Core/Files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace mirel::server {

namespace {

// Whether a file name is one the store writes: "<number>.pic", or the temporary name such a file
// is written under first ("<number>.pic.tmp-...").
bool isStoreFileName(std::string_view name)
{
    // For "12.pic.tmp-a" digits is 2 and the rest is ".pic.tmp-a". A name without a leading number
    // gives 0 and one of digits alone gives npos, so neither is taken for a store file; ".lock" is
    // spared this way.
    const std::size_t digits = name.find_first_not_of("0123456789");
    if (digits == 0 || digits == std::string_view::npos)
        return false;
    const std::string_view rest = name.substr(digits);
    return rest == ".pic" || rest.starts_with(".pic.tmp-");
}

// Removes what an earlier run left in the pictures folder, and nothing else that is there.
void removeEarlierFiles(const fs::path& pictures)
{
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(pictures, ec)) {
        if (isStoreFileName(entry.path().filename().native()))
            fs::remove(entry.path(), ec);
    }
}

} // namespace

std::expected<std::unique_ptr<PictureStore>, std::string> PictureStore::open(const std::optional<fs::path>& folder)
{
    fs::path root;
    bool removeRoot = false;
    std::error_code ec;
    if (folder) {
        root = *folder;
    } else {
        // mkdtemp makes the folder 0700 under a name nobody else can take.
        std::string pattern = (fs::temp_directory_path(ec) / "mirel-server-XXXXXX").string();
        if (ec || ::mkdtemp(pattern.data()) == nullptr)
            return std::unexpected("cannot make a temporary data folder: " + std::string(std::strerror(ec ? ec.value() : errno)));
        // mkdtemp has replaced the X's in place, so the pattern now holds the folder's real name.
        root = pattern;
        removeRoot = true;
    }
    const fs::path pictures = root / "pictures";
    // Clears away only a temporary root made above; a folder the caller named is left in place on
    // failure.
    auto fail = [&](const std::string& why) -> std::unexpected<std::string> {
        if (removeRoot)
            fs::remove_all(root, ec);
        return std::unexpected(why);
    };
    if (auto error = kit::createPrivateDirectories(pictures))
        return fail("cannot make the data folder " + pictures.string() + ": " + error.message());
    // One server to a folder: a second one would take the first one's files for leftovers.
    const int lockFd = ::open((pictures / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd < 0)
        return fail("cannot use the data folder " + pictures.string() + ": " + std::strerror(errno));
    // LOCK_NB makes a second server fail at once instead of waiting. The lock belongs to the open
    // descriptor, not to the file's existence, so a .lock file left by an ended process blocks
    // nobody.
    if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        ::close(lockFd);
        return fail("the data folder " + root.string() + " is in use by another server");
    }
    // Only after the lock is held: earlier, this could delete the pictures of a running server.
    removeEarlierFiles(pictures);
    // The store owns lockFd from here and keeps it open for its whole life, which is what keeps
    // the folder locked.
    return std::unique_ptr<PictureStore>(new PictureStore(root, pictures, removeRoot, lockFd));
}

PictureStore::PictureStore(fs::path root, fs::path pictures, bool removeRoot, int lockFd)
    : m_root(std::move(root))
    , m_pictures(std::move(pictures))
    , m_removeRoot(removeRoot)
    , m_lockFd(lockFd)
{
}

PictureStore::~PictureStore()
{
    std::error_code ec;
    if (m_removeRoot)
        fs::remove_all(m_root, ec);
    ::close(m_lockFd);
}

fs::path PictureStore::fileFor(const Reservation& reservation) const
{
    return fileNumbered(reservation.file);
}

// Number 7 becomes "7.pic". isStoreFileName must recognise whatever is built here, or the next run
// would leave old files behind.
fs::path PictureStore::fileNumbered(std::uint64_t file) const
{
    return m_pictures / (std::to_string(file) + ".pic");
}

// The disk bounds are tested first, so an upload that breaks several limits is reported as Disk,
// then AddressDisk, then Room. With 90 used, 20 more and a bound of 100, 20 exceeds the 10 left
// and does not fit. If a bound was lowered below what is used, the first half of the test already
// fails. A default UploadRoom has a count of 0 and so refuses every upload.
std::optional<PictureStore::Refusal> PictureStore::misfit(const std::string& address, std::size_t bytes) const
{
    // Written as subtractions from the bounds, so no sum can wrap.
    auto within = [](std::size_t used, std::size_t adding, std::size_t bound) { return used <= bound && adding <= bound - used; };
    if (!within(m_storedBytes, bytes, m_disk.bytes))
        return Refusal::Disk;
    if (!within(storedBytesOf(address), bytes, m_disk.shareBytes))
        return Refusal::AddressDisk;
    auto held = m_held.find(address);
    const Held mine = held == m_held.end() ? Held {} : held->second;
    if (within(m_total.count, 1, m_room.count) && within(m_total.bytes, bytes, m_room.bytes) && within(mine.count, 1, m_room.shareCount)
        && within(mine.bytes, bytes, m_room.shareBytes))
        return std::nullopt;
    return Refusal::Room;
}

std::size_t PictureStore::storedBytesOf(const std::string& address) const
{
    auto it = m_storedBy.find(address);
    return it == m_storedBy.end() ? 0 : it->second;
}

void PictureStore::store(const std::string& address, std::size_t bytes)
{
    m_storedBy[address] += bytes;
    m_storedBytes += bytes;
}

void PictureStore::unstore(const std::string& address, std::size_t bytes)
{
    if (auto it = m_storedBy.find(address); it != m_storedBy.end()) {
        it->second -= bytes;
        // Addresses with nothing stored are dropped, so the map does not grow with every client
        // ever seen.
        if (it->second == 0)
            m_storedBy.erase(it);
    }
    m_storedBytes -= bytes;
}

void PictureStore::hold(const std::string& address, std::size_t bytes)
{
    Held& mine = m_held[address];
    ++mine.count;
    mine.bytes += bytes;
    ++m_total.count;
    m_total.bytes += bytes;
}

void PictureStore::letGo(const std::string& address, std::size_t bytes)
{
    auto it = m_held.find(address);
    if (it != m_held.end()) {
        --it->second.count;
        it->second.bytes -= bytes;
        // Tested by count, not bytes, since the count is what says whether reservations or uploads
        // remain.
        if (it->second.count == 0)
            m_held.erase(it);
    }
    --m_total.count;
    m_total.bytes -= bytes;
}

std::optional<PictureStore::Refusal> PictureStore::refusalFor(const std::string& address, std::size_t bytes)
{
    // Runs before the check because expired uploads still occupy room and disk bytes until they
    // are removed.
    removeExpired();
    return misfit(address, bytes);
}

std::optional<PictureStore::Reservation> PictureStore::reserveUpload(const std::string& address, std::int64_t sender, std::size_t bytes, Refusal* why)
{
    if (auto refused = refusalFor(address, bytes)) {
        if (why)
            *why = *refused;
        return std::nullopt;
    }
    hold(address, bytes);
    store(address, bytes);
    noteWaiting(address, sender); // from now: its answer may say stored
    // The file number is used up even if the reservation is released, so two pictures of one store
    // never share a file.
    return Reservation {address, sender, bytes, m_nextFile++, true};
}

PictureStore::Reservation PictureStore::reserveKept(std::size_t bytes)
{
    return Reservation {{}, 0, bytes, m_nextFile++, false};
}

void PictureStore::release(const Reservation& reservation)
{
    // Undoes the three steps of reserveUpload. Only for a reservation that was not committed:
    // after commit the entry gives these amounts back itself.
    if (reservation.upload) {
        letGo(reservation.address, reservation.bytes);
        unstore(reservation.address, reservation.bytes);
        forgetWaiting(reservation.address, reservation.sender);
    }
}

void PictureStore::noteWaiting(const std::string& address, std::int64_t sender)
{
    ++m_waitingOf[sender];
    ++m_waitingFrom[address][sender];
}

void PictureStore::forgetWaiting(const std::string& address, std::int64_t sender)
{
    // The count drops inside the condition, and only when the sender was found. Empty entries go,
    // because hasWaitingFrom tests mere presence and waitingByAddress exposes the map as it is.
    if (auto it = m_waitingOf.find(sender); it != m_waitingOf.end() && --it->second == 0)
        m_waitingOf.erase(it);
    if (auto from = m_waitingFrom.find(address); from != m_waitingFrom.end()) {
        if (auto it = from->second.find(sender); it != from->second.end() && --it->second == 0)
            from->second.erase(it);
        if (from->second.empty())
            m_waitingFrom.erase(from);
    }
}

// The reference points into the map or to a shared empty one; it must not be used after the
// address's last waiting upload is gone.
const PictureStore::Senders& PictureStore::sendersWaitingFrom(const std::string& address) const
{
    static const Senders none;
    auto it = m_waitingFrom.find(address);
    return it == m_waitingFrom.end() ? none : it->second;
}

void PictureStore::commit(const Reservation& reservation, const std::string& path, PictureFacts facts)
{
    // Overwriting the entry alone would leave the old file and its counts behind. The new file has
    // its own number, so this cannot delete it.
    if (auto earlier = m_entries.find(path); earlier != m_entries.end())
        erase(earlier);
    Entry entry {reservation.file, reservation.bytes, std::move(facts), 0, !reservation.upload, reservation.upload};
    if (reservation.upload) {
        // What the reservation held, the waiting upload now holds, under the same address and
        // sender.
        entry.facts.senderAddress = reservation.address;
        entry.facts.sender = reservation.sender;
        // Numbers start at 1, leaving 0 to mean not waiting, and only grow, so m_unclaimed stays
        // in order of commit.
        entry.waiting = m_nextWaiting++;
        m_unclaimed.emplace(entry.waiting, Waiting {path, now()});
        m_unclaimedBytes += reservation.bytes;
    }
    m_entries.insert_or_assign(path, std::move(entry));
}

bool PictureStore::expired(const Entry& entry) const
{
    if (entry.waiting == 0)
        return false;
    auto waiting = m_unclaimed.find(entry.waiting);
    // An upload is expired once its age reaches the limit: with 60 seconds, at exactly 60.
    // removeExpired uses the opposite test, so both agree, and const lookups can hide an upload
    // before it is removed.
    return waiting != m_unclaimed.end() && now() - waiting->second.since >= m_room.unclaimedFor;
}

std::optional<PictureStore::Found> PictureStore::find(const std::string& path) const
{
    auto it = m_entries.find(path);
    if (it == m_entries.end() || expired(it->second))
        return std::nullopt;
    return Found {fileNumbered(it->second.file), it->second.facts, it->second.bytes};
}

bool PictureStore::mayName(const std::string& path, std::int64_t user) const
{
    auto it = m_entries.find(path);
    if (it == m_entries.end() || expired(it->second))
        return false;
    // User 0 matches no sender, so it may name only pictures kept for good.
    return it->second.forGood || (user != 0 && it->second.facts.sender == user);
}

void PictureStore::claim(const std::string& path)
{
    claimWhileNamed(path);
    // Set even when no wait was left to end, which is how a picture kept only while named becomes
    // permanent.
    if (auto it = m_entries.find(path); it != m_entries.end())
        it->second.forGood = true;
}

void PictureStore::claimWhileNamed(const std::string& path)
{
    auto it = m_entries.find(path);
    if (it == m_entries.end() || it->second.waiting == 0)
        return;
    // Leaves waiting at 0 and forGood false, the one state removeUnnamed accepts.
    endWait(it->second);
}

// The disk account is untouched, since the file stays. The waiting number is cleared last because
// it is the key for the first step.
void PictureStore::endWait(Entry& entry)
{
    m_unclaimed.erase(entry.waiting);
    m_unclaimedBytes -= entry.bytes;
    letGo(entry.facts.senderAddress, entry.bytes);
    forgetWaiting(entry.facts.senderAddress, entry.facts.sender);
    entry.waiting = 0;
}

bool PictureStore::hasWaitingFrom(std::int64_t user) const
{
    return m_waitingOf.contains(user);
}

bool PictureStore::removeUnnamed(const std::string& path)
{
    auto it = m_entries.find(path);
    if (it == m_entries.end() || it->second.forGood || it->second.waiting != 0)
        return false;
    erase(it);
    return true;
}

void PictureStore::erase(std::map<std::string, Entry>::iterator it)
{
    Entry& entry = it->second;
    // The wait is ended while the entry still holds its address, sender and size; the entry itself
    // goes last because the reference points into it.
    if (entry.waiting != 0)
        endWait(entry);
    if (entry.onDisk)
        unstore(entry.facts.senderAddress, entry.bytes);
    std::error_code ec;
    fs::remove(fileNumbered(entry.file), ec);
    m_entries.erase(it);
}

void PictureStore::removeExpired()
{
    // Uploads wait in the order they came, so the expired ones are the first few.
    while (!m_unclaimed.empty()) {
        const Waiting& oldest = m_unclaimed.begin()->second;
        if (now() - oldest.since < m_room.unclaimedFor)
            return;
        auto entry = m_entries.find(oldest.path);
        if (entry == m_entries.end()) {
            m_unclaimed.erase(m_unclaimed.begin()); // never so: each waiting upload has its entry
            continue;
        }
        // This also removes the first element of m_unclaimed through endWait, so the loop moves
        // on, and oldest must not be read afterwards.
        erase(entry);
    }
}

} // namespace mirel::server
