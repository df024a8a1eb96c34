#pragma once

#include "Kit/Core/RunLoop.h"

#include <functional>
#include <memory>

namespace mirel {

// A main-loop timer that runs a closure. Like the platform's timers, the loop keeps a scheduled
// timer alive until it is invalidated (a one-shot timer: until it has fired), whether or not the
// caller keeps the returned handle; the caller's objects live only as long as the closure
// holds them.
class BlockTimer : public std::enable_shared_from_this<BlockTimer> {
public:
    static std::shared_ptr<BlockTimer> scheduledTimerWithTimeInterval(double interval, std::function<void()> block, bool repeats);
    // Runs the timer's closure, if any.
    static void blockInvoke(const std::shared_ptr<BlockTimer>& timer);

    void invalidate();
    bool isValid() const;
    double timeInterval() const { return m_interval; }

private:
    BlockTimer() = default;

    kit::TimerId m_id = 0;
    double m_interval = 0;
    bool m_repeats = false;
    std::function<void()> m_userInfo;
};

} // namespace mirel
