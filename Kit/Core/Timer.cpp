/*
 * Ties a main-loop timer to a shared handle: the loop's callback holds the handle only weakly, so
 * a tick that finds it gone runs nothing.
 */
#include "Kit/Core/Timer.h"

namespace kit {

std::shared_ptr<Timer> Timer::scheduled(double intervalSeconds, bool repeats, Task task)
{
    std::shared_ptr<Timer> timer(new Timer());
    timer->m_interval = intervalSeconds;
    timer->m_repeats = repeats;
    std::weak_ptr<Timer> weak = timer;
    timer->m_id = RunLoop::main().addTimer(intervalSeconds, repeats ? std::max(intervalSeconds, 1e-3) : 0,
        [weak, task = std::move(task), repeats]() mutable {
            auto self = weak.lock();
            if (!self)
                return;
            // Cleared before the task runs, so isValid() already answers false inside a one-shot's
            // own task.
            if (!repeats)
                self->m_id = 0;
            task();
        });
    return timer;
}

Timer::~Timer()
{
    invalidate();
}

void Timer::invalidate()
{
    if (m_id) {
        RunLoop::main().cancelTimer(m_id);
        m_id = 0;
    }
}

bool Timer::isValid() const
{
    return m_id != 0 && RunLoop::main().hasTimer(m_id);
}

} // namespace kit
