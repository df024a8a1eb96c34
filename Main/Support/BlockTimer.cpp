#include "Main/Support/BlockTimer.h"

#include <algorithm>

namespace mirel {

std::shared_ptr<BlockTimer> BlockTimer::scheduledTimerWithTimeInterval(double interval, std::function<void()> block, bool repeats)
{
    std::shared_ptr<BlockTimer> timer(new BlockTimer());
    timer->m_interval = std::max(interval, 0.0);
    timer->m_repeats = repeats;
    timer->m_userInfo = std::move(block);
    // The loop's entry holds the timer; invalidating or firing a one-shot timer drops it.
    double every = repeats ? std::max(timer->m_interval, 1e-4) : 0;
    timer->m_id = kit::RunLoop::main().addTimer(timer->m_interval, every, [timer, repeats] {
        if (!repeats)
            timer->m_id = 0;
        blockInvoke(timer);
    });
    return timer;
}

void BlockTimer::blockInvoke(const std::shared_ptr<BlockTimer>& timer)
{
    if (timer && timer->m_userInfo) {
        auto block = timer->m_userInfo;
        block();
    }
}

void BlockTimer::invalidate()
{
    // The loop's entry may hold the last reference; stay alive until done, and let the closure's
    // captures go outside the loop's lock.
    auto self = shared_from_this();
    if (m_id) {
        kit::RunLoop::main().cancelTimer(m_id);
        m_id = 0;
    }
    m_userInfo = nullptr;
}

bool BlockTimer::isValid() const
{
    return m_id != 0 && kit::RunLoop::main().hasTimer(m_id);
}

} // namespace mirel
