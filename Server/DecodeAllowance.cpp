#include "Server/DecodeAllowance.h"

#include "Kit/Graphics/ImageDecoder.h"

#include <algorithm>
#include <chrono>

namespace mirel::server {

DecodeAllowance::DecodeAllowance(Limits limits)
    : m_limits(limits)
{
}

DecodeAllowance::Share::Share(Share&& other) noexcept
    : m_owner(other.m_owner), m_pixels(other.m_pixels)
{
    other.m_owner = nullptr;
}

DecodeAllowance::Share::~Share()
{
    if (m_owner)
        m_owner->give(m_pixels);
}

DecodeAllowance::Share DecodeAllowance::take(std::int64_t pixels)
{
    pixels = std::clamp<std::int64_t>(pixels, 0, m_limits.pixels);
    std::unique_lock lock(m_mutex);
    if (static_cast<int>(m_queue.size()) >= m_limits.waiting)
        return {};
    const std::uint64_t ticket = m_nextTicket++;
    m_queue.push_back(ticket);
    auto fits = [&] { return m_queue.front() == ticket && m_running < m_limits.running && m_held + pixels <= m_limits.pixels; };
    bool turn = m_cv.wait_for(lock, std::chrono::duration<double>(m_limits.waitSeconds), fits);
    m_queue.erase(std::find(m_queue.begin(), m_queue.end(), ticket));
    if (!turn) {
        m_cv.notify_all(); // the next in line may fit now that this one leaves the queue
        return {};
    }
    m_held += pixels;
    ++m_running;
    m_peakPixels = std::max(m_peakPixels, m_held);
    m_peakRunning = std::max(m_peakRunning, m_running);
    m_cv.notify_all();
    return Share(this, pixels);
}

void DecodeAllowance::give(std::int64_t pixels)
{
    {
        std::lock_guard lock(m_mutex);
        m_held -= pixels;
        --m_running;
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
    std::int64_t frames = 1;
    if (kit::ImageDecoder::formatOf(bytes) == kit::ImageFormat::Gif) {
        // Every frame starts with an image separator byte: their count bounds the frames.
        frames = std::max<std::int64_t>(1, std::count(bytes.begin() + std::min<std::size_t>(13, bytes.size()), bytes.end(), ','));
    }
    // The frames kept, within the decoder's limit, and its two working canvases.
    std::int64_t kept = std::min(maxTotalPixels, canvas > 0 && frames > maxTotalPixels / canvas ? maxTotalPixels : canvas * frames);
    return kept + 2 * canvas;
}

} // namespace mirel::server
