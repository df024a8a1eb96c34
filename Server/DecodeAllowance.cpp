#include "Server/DecodeAllowance.h"

#include "Kit/Graphics/GifDecoder.h"
#include "Kit/Graphics/ImageDecoder.h"

#include <algorithm>
#include <chrono>

namespace mirel::server {

DecodeAllowance::DecodeAllowance(Limits limits)
    : m_limits(limits)
{
}

DecodeAllowance::Share::Share(Share&& other) noexcept
    : m_owner(other.m_owner), m_place(other.m_place)
{
    other.m_owner = nullptr;
}

DecodeAllowance::Share::~Share()
{
    if (m_owner)
        m_owner->end(m_place);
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

std::map<DecodeAllowance::Place, DecodeAllowance::Entry>::iterator DecodeAllowance::nextInLine()
{
    // The address served longest ago, then its user served longest ago; the oldest waiter among
    // equals (places are numbered in the order they came).
    auto best = m_places.end();
    std::uint64_t bestAddress = 0, bestUser = 0;
    for (auto it = m_places.begin(); it != m_places.end(); ++it) {
        if (it->second.running)
            continue;
        const std::uint64_t address = servedAt(it->second.asker, false), user = servedAt(it->second.asker, true);
        if (best == m_places.end() || address < bestAddress || (address == bestAddress && user < bestUser)) {
            best = it;
            bestAddress = address;
            bestUser = user;
        }
    }
    return best;
}

void DecodeAllowance::runWhileTheyFit()
{
    // Only the next in line may start: a large upload is not passed for ever by small ones.
    for (auto next = nextInLine(); next != m_places.end(); next = nextInLine()) {
        Entry& entry = next->second;
        if (m_running >= m_limits.running || m_held + entry.pixels > m_limits.pixels)
            return;
        entry.running = true;
        --m_waiting;
        ++m_running;
        m_held += entry.pixels;
        count(entry.asker, 1, -1);
        const std::uint64_t turn = ++m_turns;
        m_addresses[entry.asker.address].served = turn;
        m_users[UserKey{entry.asker.address, entry.asker.user}].served = turn;
        m_peakPixels = std::max(m_peakPixels, m_held);
        m_peakRunning = std::max(m_peakRunning, m_running);
    }
}

DecodeAllowance::Place DecodeAllowance::askLocked(std::int64_t pixels, const Asker& asker)
{
    pixels = std::clamp<std::int64_t>(pixels, 0, m_limits.pixels);
    const Place place = ++m_lastPlace;
    auto it = m_places.emplace(place, Entry{pixels, asker, false}).first;
    ++m_waiting;
    count(asker, 0, 1);
    // Runs at once if its turn has come and it fits. Nothing else can start here: the one whose
    // turn it was did not fit before, and fits no better now.
    runWhileTheyFit();
    if (it->second.running)
        return place;
    // Waiting needs a free place, and one its address has not used up its share with.
    const int addressWaiting = m_addresses[asker.address].waiting;
    if (m_waiting <= m_limits.waiting && addressWaiting <= std::max(1, m_limits.waitingPerAddress))
        return place;
    m_places.erase(it);
    --m_waiting;
    count(asker, 0, -1);
    return 0;
}

void DecodeAllowance::endLocked(Place place)
{
    auto it = m_places.find(place);
    if (it == m_places.end())
        return;
    const Entry& entry = it->second;
    if (entry.running) {
        m_held -= entry.pixels;
        --m_running;
        count(entry.asker, -1, 0);
    } else {
        --m_waiting;
        count(entry.asker, 0, -1);
    }
    m_places.erase(it);
    runWhileTheyFit();
}

DecodeAllowance::Place DecodeAllowance::ask(std::int64_t pixels, const Asker& asker)
{
    std::lock_guard lock(m_mutex);
    return askLocked(pixels, asker);
}

void DecodeAllowance::end(Place place)
{
    {
        std::lock_guard lock(m_mutex);
        endLocked(place);
    }
    m_cv.notify_all();
}

DecodeAllowance::PlaceState DecodeAllowance::stateOf(Place place) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_places.find(place);
    if (it == m_places.end())
        return PlaceState::Gone;
    return it->second.running ? PlaceState::Running : PlaceState::Waiting;
}

DecodeAllowance::Share DecodeAllowance::take(std::int64_t pixels, const Asker& asker)
{
    std::unique_lock lock(m_mutex);
    const Place place = askLocked(pixels, asker);
    if (place == 0)
        return {};
    auto running = [&] { return m_places.at(place).running; };
    if (!m_cv.wait_for(lock, std::chrono::duration<double>(m_limits.waitSeconds), running)) {
        endLocked(place); // the next in line may fit now that this one leaves
        lock.unlock();
        m_cv.notify_all();
        return {};
    }
    return Share(this, place);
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
    return m_waiting;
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

std::int64_t DecodeAllowance::worstCost(std::string_view bytes, const kit::DecodeOptions& options, bool oneFrameAtATime)
{
    if (options.maxPixelSize > 0 && kit::ImageDecoder::formatOf(bytes) == kit::ImageFormat::Jpeg && jpegReadsReduced(bytes)) {
        if (auto size = kit::ImageDecoder::declaredPixelSize(bytes)) {
            const auto [width, height] = jpegReducedSize(static_cast<std::int64_t>(size->width), static_cast<std::int64_t>(size->height), options.maxPixelSize);
            // The frame it is read at, with the working canvases counted as for any picture.
            return std::min(options.limits.maxTotalPixels, width * height) + 2 * width * height;
        }
    }
    return worstCost(bytes, options.limits.maxTotalPixels, oneFrameAtATime);
}

bool jpegReadsReduced(std::string_view b)
{
    auto at = [&](std::size_t i) { return static_cast<unsigned char>(b[i]); };
    std::size_t i = 2;
    while (i + 4 <= b.size()) {
        if (at(i) != 0xFF)
            return false;
        const unsigned char marker = at(i + 1);
        if (marker == 0xFF) { // fill byte
            ++i;
            continue;
        }
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            i += 2;
            continue;
        }
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return marker == 0xC0 || marker == 0xC1; // the first frame header settles it
        if (marker == 0xD9 || marker == 0xDA)
            return false;
        const std::size_t length = (static_cast<std::size_t>(at(i + 2)) << 8) | at(i + 3);
        if (length < 2)
            return false;
        i += 2 + length;
    }
    return false;
}

std::pair<std::int64_t, std::int64_t> jpegReducedSize(std::int64_t width, std::int64_t height, int maxPixelSize)
{
    const std::int64_t longest = std::max(width, height);
    for (std::int64_t denom : {8, 4, 2}) {
        if (maxPixelSize > 0 && (longest + denom - 1) / denom >= maxPixelSize)
            return {(width + denom - 1) / denom, (height + denom - 1) / denom};
    }
    return {width, height};
}

} // namespace mirel::server
