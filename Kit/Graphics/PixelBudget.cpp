/*
 * Counts bytes of pixel memory against a capacity and makes workers wait when there is no room.
 * Charges come from acquire(), tryAcquire() or tryHold(), and each gives its bytes back through
 * giveBytes() when released, shrunk or destroyed. That wakes the waiting workers and queues the
 * whenRoom() callbacks on the main thread. One mutex guards all the counters.
 */
#include "Kit/Graphics/PixelBudget.h"

#include "Kit/Core/RunLoop.h"

#include <algorithm>
#include <utility>

namespace kit {

// The source loses its budget pointer, so the bytes are given back once, by the new owner.
PixelBudget::Charge::Charge(Charge&& other) noexcept
    : m_budget(std::exchange(other.m_budget, nullptr))
    , m_bytes(std::exchange(other.m_bytes, 0))
    , m_held(other.m_held)
    , m_owner(other.m_owner)
{
}

PixelBudget::Charge& PixelBudget::Charge::operator=(Charge&& other) noexcept
{
    // Without this test, assigning a charge to itself would give its bytes back.
    if (this != &other) {
        release();
        m_budget = std::exchange(other.m_budget, nullptr);
        m_bytes = std::exchange(other.m_bytes, 0);
        m_held = other.m_held;
        m_owner = other.m_owner;
    }
    return *this;
}

PixelBudget::Charge::~Charge() { release(); }

void PixelBudget::Charge::release()
{
    if (auto* budget = std::exchange(m_budget, nullptr))
        budget->give(std::exchange(m_bytes, 0), m_held, m_owner);
}

void PixelBudget::Charge::keepOnly(std::size_t bytes)
{
    if (!m_budget || bytes >= m_bytes)
        return;
    const std::size_t given = m_bytes - bytes;
    m_bytes = bytes;
    // Calls giveBytes() rather than give(), so the charge still counts as work of its thread:
    // shrinking 100 bytes to 30 returns 70 and leaves the work counts alone.
    m_budget->giveBytes(given, m_held);
}

PixelBudget::PixelBudget(std::size_t capacity)
    : m_capacity(capacity)
{
}

PixelBudget& PixelBudget::shared()
{
    // Never destroyed: workers may still give charges back while the process exits.
    static auto* budget = new PixelBudget();
    return *budget;
}

std::size_t PixelBudget::capacity() const
{
    std::lock_guard lock(m_mutex);
    return m_capacity;
}

void PixelBudget::setCapacity(std::size_t bytes)
{
    {
        std::lock_guard lock(m_mutex);
        m_capacity = bytes;
    }
    m_room.notify_all();
}

// Written as a subtraction so that the sum cannot overflow; the first test keeps the subtraction
// from wrapping. With a capacity of 160 and 100 in use, 60 fits and 61 does not.
bool PixelBudget::fitsLocked(std::size_t bytes) const { return bytes <= m_capacity && m_inUse <= m_capacity - bytes; }

PixelBudget::Charge PixelBudget::chargeWorkLocked(std::size_t bytes)
{
    m_inUse += bytes;
    ++m_workCharges;
    ++m_workOf[std::this_thread::get_id()];
    m_peak = std::max(m_peak, m_inUse);
    return Charge(this, bytes, false, std::this_thread::get_id());
}

PixelBudget::Charge PixelBudget::acquire(std::size_t bytes)
{
    const bool mainThread = RunLoop::main().isMainThread();
    std::unique_lock lock(m_mutex);
    // With no other work charged nothing would ever give room back to wait for: an oversized
    // charge goes ahead alone. Nor would it for a thread waiting on a charge of its own. The
    // main thread goes ahead at once: what it decodes ends by itself, and the workers' charges
    // it would wait for may take seconds to come back.
    const bool mustNotWait = mainThread || m_workOf.contains(std::this_thread::get_id());
    // The wait returns with the lock held again, so two woken workers cannot both take the same
    // room.
    m_room.wait(lock, [&] { return mustNotWait || fitsLocked(bytes) || m_workCharges == 0; });
    return chargeWorkLocked(bytes);
}

std::optional<PixelBudget::Charge> PixelBudget::tryAcquire(std::size_t bytes)
{
    std::lock_guard lock(m_mutex);
    if (!fitsLocked(bytes) && m_workCharges != 0)
        return std::nullopt;
    return chargeWorkLocked(bytes);
}

std::optional<PixelBudget::Charge> PixelBudget::tryHold(std::size_t bytes)
{
    std::lock_guard lock(m_mutex);
    // With a capacity of 160 and 70 held, 10 more may pass but 11 is refused. Held charges stay
    // out of m_workCharges, so they do not keep an oversized acquire() waiting.
    if (!fitsLocked(bytes) || m_held + bytes > m_capacity / 2)
        return std::nullopt;
    m_inUse += bytes;
    m_held += bytes;
    m_peak = std::max(m_peak, m_inUse);
    return Charge(this, bytes, true, std::this_thread::get_id());
}

void PixelBudget::give(std::size_t bytes, bool held, std::thread::id owner)
{
    giveBytes(bytes, held, [&] {
        if (held)
            return;
        if (m_workCharges > 0)
            --m_workCharges;
        // The owner is the thread that made the charge, so its count drops even when another
        // thread releases it.
        if (auto it = m_workOf.find(owner); it != m_workOf.end() && --it->second == 0)
            m_workOf.erase(it);
    });
}

void PixelBudget::giveBytes(std::size_t bytes, bool held, const std::function<void()>& alsoLocked)
{
    std::vector<std::function<void()>> waiting;
    {
        std::lock_guard lock(m_mutex);
        m_inUse -= std::min(bytes, m_inUse);
        if (held)
            m_held -= std::min(bytes, m_held);
        if (alsoLocked)
            alsoLocked();
        // Taking the list under the lock means each callback is queued once; one that still finds
        // no room must register again.
        waiting.swap(m_waiting);
    }
    m_room.notify_all();
    for (auto& callback : waiting)
        dispatchMainAsync(std::move(callback));
}

void PixelBudget::whenRoom(std::function<void()> callback)
{
    if (!callback)
        return;
    std::unique_lock lock(m_mutex);
    // Checked under the lock that giveBytes() takes, so no release can slip in between this test
    // and the registration.
    if (m_inUse == 0) {
        lock.unlock();
        dispatchMainAsync(std::move(callback));
        return;
    }
    m_waiting.push_back(std::move(callback));
}

std::size_t PixelBudget::inUse() const
{
    std::lock_guard lock(m_mutex);
    return m_inUse;
}

std::size_t PixelBudget::held() const
{
    std::lock_guard lock(m_mutex);
    return m_held;
}

std::size_t PixelBudget::peak() const
{
    std::lock_guard lock(m_mutex);
    return m_peak;
}

void PixelBudget::resetPeak()
{
    std::lock_guard lock(m_mutex);
    // The new peak starts from what is charged now, not from zero.
    m_peak = m_inUse;
}

} // namespace kit
