/*
 * Reports a failed check on stderr and aborts, and answers whether the caller is on the main
 * loop's thread.
 */
#include "Kit/Core/Check.h"

#include "Kit/Core/RunLoop.h"

#include <cstdio>
#include <cstdlib>

namespace kit {

void checkFailed(const char* file, int line, const char* condition, const char* message) noexcept
{
    // KIT_CHECK passes a null message, which must not reach %s.
    if (message)
        std::fprintf(stderr, "%s:%d: check failed: %s (%s)\n", file, line, condition, message);
    else
        std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
    std::fflush(stderr);
    std::abort();
}

bool onMainThread() noexcept
{
    return RunLoop::main().isMainThread();
}

} // namespace kit
