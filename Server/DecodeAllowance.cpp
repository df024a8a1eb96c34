#include "Server/DecodeAllowance.h"

#include "Kit/Graphics/GifDecoder.h"
#include "Kit/Graphics/ImageDecoder.h"

#include <algorithm>
#include <chrono>
#include <optional>

namespace mirel::server {

DecodeAllowance::DecodeAllowance(Limits limits)
    : m_limits(limits)
{
}

DecodeAllowance::Share::Share(Share&& other) noexcept
    : m_owner(other.m_owner), m_pixels(other.m_pixels), m_asker(std::move(other.m_asker))
{
    other.m_owner = nullptr;
}

DecodeAllowance::Share::~Share()
{
    if (m_owner)
        m_owner->give(m_pixels, m_asker);
}

namespace {
// Clients with nothing running or waiting are remembered (when they were served) up to this many;
// past it they are forgotten as they go idle.
constexpr std::size_t kRememberedClients = 1024;

template<class Map, class Key>
void adjust(Map& map, const Key& key, int running, int waiting)
{
    auto& standing = map[key];
    standing.running += running;
    standing.waiting += waiting;
    if (standing.stake() == 0 && map.size() > kRememberedClients)
        map.erase(key);
}

template<class Map, class Key>
int stakeIn(const Map& map, const Key& key)
{
    auto it = map.find(key);
    return it == map.end() ? 0 : it->second.stake();
}
} // namespace

void DecodeAllowance::count(const Asker& asker, int running, int waiting)
{
    adjust(m_addresses, asker.address, running, waiting);
    adjust(m_users, UserKey{asker.address, asker.user}, running, waiting);
}

std::uint64_t DecodeAllowance::servedAt(const Asker& asker, bool byUser) const
{
    if (byUser) {
        auto it = m_users.find(UserKey{asker.address, asker.user});
        return it == m_users.end() ? 0 : it->second.served;
    }
    auto it = m_addresses.find(asker.address);
    return it == m_addresses.end() ? 0 : it->second.served;
}

std::uint64_t DecodeAllowance::nextInLine() const
{
    // The address served longest ago, then its user served longest ago; the oldest waiter among
    // equals (the queue is oldest first).
    const Waiter* best = nullptr;
    std::uint64_t bestAddress = 0, bestUser = 0;
    for (const Waiter& w : m_queue) {
        const std::uint64_t address = servedAt(w.asker, false), user = servedAt(w.asker, true);
        if (!best || address < bestAddress || (address == bestAddress && user < bestUser)) {
            best = &w;
            bestAddress = address;
            bestUser = user;
        }
    }
    return best ? best->ticket : 0;
}

std::deque<DecodeAllowance::Waiter>::iterator DecodeAllowance::displaceableFor(const Asker& asker)
{
    // The newest waiter of the user with the most at stake among `address`'s waiters, leaving
    // `except` alone.
    auto newestOfBiggestUser = [&](const std::string& address, std::optional<std::int64_t> except) {
        auto chosen = m_queue.end();
        int chosenStake = 0;
        for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
            if (it->asker.address != address || it->asker.user == except)
                continue;
            const int stake = stakeIn(m_users, UserKey{address, it->asker.user});
            if (chosen == m_queue.end() || stake >= chosenStake) {
                chosen = it;
                chosenStake = stake;
            }
        }
        return std::pair{chosen, chosenStake};
    };
    // Another address with more at stake than the asker's gives a place up first.
    const std::string* biggest = nullptr;
    int biggestStake = 0;
    for (const Waiter& w : m_queue) {
        const int stake = stakeIn(m_addresses, w.asker.address);
        if (w.asker.address != asker.address && (!biggest || stake > biggestStake)) {
            biggest = &w.asker.address;
            biggestStake = stake;
        }
    }
    if (biggest && biggestStake > stakeIn(m_addresses, asker.address))
        return newestOfBiggestUser(*biggest, std::nullopt).first;
    // Else, within the asker's own address, a user with more at stake than the asker.
    auto [victim, stake] = newestOfBiggestUser(asker.address, asker.user);
    if (victim != m_queue.end() && stake > stakeIn(m_users, UserKey{asker.address, asker.user}))
        return victim;
    return m_queue.end();
}

DecodeAllowance::Share DecodeAllowance::take(std::int64_t pixels, const Asker& asker)
{
    pixels = std::clamp<std::int64_t>(pixels, 0, m_limits.pixels);
    std::unique_lock lock(m_mutex);
    if (static_cast<int>(m_queue.size()) >= m_limits.waiting) {
        auto victim = displaceableFor(asker);
        if (victim == m_queue.end())
            return {};
        m_displaced.insert(victim->ticket);
        count(victim->asker, 0, -1);
        m_queue.erase(victim);
        m_cv.notify_all();
    }
    const std::uint64_t ticket = ++m_nextTicket;
    m_queue.push_back(Waiter{ticket, asker});
    count(asker, 0, 1);
    auto displaced = [&] { return m_displaced.contains(ticket); };
    auto fits = [&] {
        return displaced() || (nextInLine() == ticket && m_running < m_limits.running && m_held + pixels <= m_limits.pixels);
    };
    bool turn = m_cv.wait_for(lock, std::chrono::duration<double>(m_limits.waitSeconds), fits);
    if (displaced()) {
        m_displaced.erase(ticket);
        return {};
    }
    m_queue.erase(std::find_if(m_queue.begin(), m_queue.end(), [&](const Waiter& w) { return w.ticket == ticket; }));
    count(asker, 0, -1);
    if (!turn) {
        m_cv.notify_all(); // the next in line may fit now that this one leaves the queue
        return {};
    }
    m_held += pixels;
    ++m_running;
    count(asker, 1, 0);
    const std::uint64_t turnNumber = ++m_turns;
    m_addresses[asker.address].served = turnNumber;
    m_users[UserKey{asker.address, asker.user}].served = turnNumber;
    m_peakPixels = std::max(m_peakPixels, m_held);
    m_peakRunning = std::max(m_peakRunning, m_running);
    m_cv.notify_all();
    return Share(this, pixels, asker);
}

void DecodeAllowance::give(std::int64_t pixels, const Asker& asker)
{
    {
        std::lock_guard lock(m_mutex);
        m_held -= pixels;
        --m_running;
        count(asker, -1, 0);
    }
    m_cv.notify_all();
}

std::int64_t DecodeAllowance::peakPixels() const
{
    std::lock_guard lock(m_mutex);
    return m_peakPixels;
}

int DecodeAllowance::peakRunning() const
{
    std::lock_guard lock(m_mutex);
    return m_peakRunning;
}

void DecodeAllowance::resetPeaksForTesting()
{
    std::lock_guard lock(m_mutex);
    m_peakPixels = m_held;
    m_peakRunning = m_running;
}

int DecodeAllowance::running() const
{
    std::lock_guard lock(m_mutex);
    return m_running;
}

int DecodeAllowance::waiting() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_queue.size());
}

std::int64_t DecodeAllowance::worstCost(std::string_view bytes, std::int64_t maxTotalPixels, bool oneFrameAtATime)
{
    auto size = kit::ImageDecoder::declaredPixelSize(bytes);
    if (!size)
        return 0;
    const std::int64_t canvas = static_cast<std::int64_t>(size->width) * static_cast<std::int64_t>(size->height);
    // Each frame costs the canvas it is kept on, or its own area when it declares more than
    // the screen (every pixel of a frame is decoded, wherever it lands).
    std::int64_t frames = 0;
    if (kit::ImageDecoder::formatOf(bytes) == kit::ImageFormat::Gif) {
        kit::DecodeLimits walk;
        if (oneFrameAtATime)
            walk.maxFrames = 1; // the walk stops at the second frame, whatever follows it
        const auto layout = kit::GifFrameReader::layoutOf(bytes, walk);
        if (layout.error.empty() || (oneFrameAtATime && !layout.frames.empty())) {
            for (const auto& frame : layout.frames) {
                frames += std::max(canvas, static_cast<std::int64_t>(frame.width) * frame.height);
                if (frames >= maxTotalPixels || oneFrameAtATime)
                    break;
            }
        } else {
            // A file the walk cannot follow: every image separator byte could start a frame.
            const auto separators = oneFrameAtATime ? 1 : std::max<std::int64_t>(1, std::count(bytes.begin() + std::min<std::size_t>(13, bytes.size()), bytes.end(), ','));
            frames = canvas > 0 && separators > maxTotalPixels / canvas ? maxTotalPixels : canvas * separators;
        }
    } else {
        frames = canvas;
    }
    // The frames, within the decoder's limit, and its two working canvases.
    return std::min(maxTotalPixels, frames) + 2 * canvas;
}

} // namespace mirel::server
