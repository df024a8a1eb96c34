#pragma once

#include "Kit/Core/RunLoop.h"

#include <memory>

namespace kit {

// A timer on the main loop that can be stopped by its owner. Dropping the last reference
// invalidates it, so a screen that holds its timer stops it simply by going away.
class Timer {
public:
    static std::shared_ptr<Timer> scheduled(double intervalSeconds, bool repeats, Task task);
    ~Timer();

    void invalidate();
    bool isValid() const;
    double interval() const { return m_interval; }

private:
    Timer() = default;
    TimerId m_id = 0;
    double m_interval = 0;
    bool m_repeats = false;
};

} // namespace kit
