#pragma once

#include "Server/PictureStore.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

namespace mirel::test {

// A steady clock moved by hand, for the server's paces, waits and sessions. It starts at the
// steady clock's now, so what was stamped before it took over is not in its future.
struct ManualClock {
    std::shared_ptr<std::atomic<std::int64_t>> ms = std::make_shared<std::atomic<std::int64_t>>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
    server::PictureStore::Clock clock() const
    {
        return [ms = ms] { return std::chrono::steady_clock::time_point {} + std::chrono::milliseconds(ms->load()); };
    }
    void advance(std::int64_t by) { *ms += by; }
};

} // namespace mirel::test
