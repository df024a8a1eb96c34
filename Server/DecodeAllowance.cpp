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
    : m_owner(other.m_owner), m_pixels(other.m_pixels), m_client(other.m_client)
{
    other.m_owner = nullptr;
}

DecodeAllowance::Share::~Share()
{
    if (m_owner)
        m_owner->give(m_pixels, m_client);
}

int DecodeAllowance::stake(std::int64_t client) const
{
    int n = 0;
    if (auto it = m_runningOf.find(client); it != m_runningOf.end())
        n += it->second;
    if (auto it = m_waitingOf.find(client); it != m_waitingOf.end())
        n += it->second;
    return n;
}

std::uint64_t DecodeAllowance::nextInLine() const
{
    const Waiter* best = nullptr;
    int bestRunning = 0;
    for (const Waiter& w : m_queue) {
        auto it = m_runningOf.find(w.client);
        const int running = it == m_runningOf.end() ? 0 : it->second;
        if (!best || running < bestRunning) {
            best = &w;
            bestRunning = running;
        }
    }
    return best ? best->ticket : 0;
}

DecodeAllowance::Share DecodeAllowance::take(std::int64_t pixels, std::int64_t client)
{
    pixels = std::clamp<std::int64_t>(pixels, 0, m_limits.pixels);
    std::unique_lock lock(m_mutex);
    if (static_cast<int>(m_queue.size()) >= m_limits.waiting) {
        // Every place is taken: the newest waiter of the client with the most at stake gives its
        // place up, if that client has more at stake than this one.
        auto victim = m_queue.end();
        for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
            if (it->client != client && (victim == m_queue.end() || stake(it->client) >= stake(victim->client)))
                victim = it;
        }
        if (victim == m_queue.end() || stake(victim->client) <= stake(client))
            return {};
        m_displaced.insert(victim->ticket);
        if (--m_waitingOf[victim->client] == 0)
            m_waitingOf.erase(victim->client);
        m_queue.erase(victim);
        m_cv.notify_all();
    }
    const std::uint64_t ticket = ++m_nextTicket;
    m_queue.push_back(Waiter{ticket, client});
    ++m_waitingOf[client];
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
    if (--m_waitingOf[client] == 0)
        m_waitingOf.erase(client);
    if (!turn) {
        m_cv.notify_all(); // the next in line may fit now that this one leaves the queue
        return {};
    }
    m_held += pixels;
    ++m_running;
    ++m_runningOf[client];
    m_peakPixels = std::max(m_peakPixels, m_held);
    m_peakRunning = std::max(m_peakRunning, m_running);
    m_cv.notify_all();
    return Share(this, pixels, client);
}

void DecodeAllowance::give(std::int64_t pixels, std::int64_t client)
{
    {
        std::lock_guard lock(m_mutex);
        m_held -= pixels;
        --m_running;
        if (--m_runningOf[client] == 0)
            m_runningOf.erase(client);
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

std::int64_t DecodeAllowance::worstCost(std::string_view bytes, std::int64_t maxTotalPixels)
{
    auto size = kit::ImageDecoder::declaredPixelSize(bytes);
    if (!size)
        return 0;
    const std::int64_t canvas = static_cast<std::int64_t>(size->width) * static_cast<std::int64_t>(size->height);
    // Each frame costs the canvas it is kept on, or its own area when it declares more than
    // the screen (every pixel of a frame is decoded, wherever it lands).
    std::int64_t frames = 0;
    if (kit::ImageDecoder::formatOf(bytes) == kit::ImageFormat::Gif) {
        if (auto layout = kit::GifFrameReader::layout(bytes)) {
            for (const auto& frame : *layout) {
                frames += std::max(canvas, static_cast<std::int64_t>(frame.width) * frame.height);
                if (frames >= maxTotalPixels)
                    break;
            }
        } else {
            // A file the walk cannot follow: every image separator byte could start a frame.
            const auto separators = std::max<std::int64_t>(1, std::count(bytes.begin() + std::min<std::size_t>(13, bytes.size()), bytes.end(), ','));
            frames = canvas > 0 && separators > maxTotalPixels / canvas ? maxTotalPixels : canvas * separators;
        }
    } else {
        frames = canvas;
    }
    // The frames, within the decoder's limit, and its two working canvases.
    return std::min(maxTotalPixels, frames) + 2 * canvas;
}

} // namespace mirel::server
