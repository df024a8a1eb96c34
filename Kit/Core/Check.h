#pragma once

// Checks for mistakes a programmer can make: a call from the wrong thread, an owner that must be
// alive, a callback run twice. A failed check names its file, line and condition on stderr and
// stops the program, so the fault shows where it happens and not three screens later.
//
// Bad input (a malformed reply, a truncated picture, a full disk) never goes through a check: it
// is handled and reported as a clear error.
//
// Checks are compiled into every build, the tests, the sanitizer build and release alike. Each is
// one predicted branch on a cheap condition; the failure path is out of line. Keep conditions
// cheap (a comparison, a flag): anything that walks a structure does not belong in a check.

namespace kit {

// Called with the failed check's place and condition; never returns.
[[noreturn]] void checkFailed(const char* file, int line, const char* condition, const char* message) noexcept;

// True on the thread that runs the main loop (see RunLoop::bindToCurrentThread).
bool onMainThread() noexcept;

} // namespace kit

#define KIT_CHECK(condition)                                                   \
    do {                                                                       \
        if (!(condition)) [[unlikely]]                                         \
            ::kit::checkFailed(__FILE__, __LINE__, #condition, nullptr);       \
    } while (false)

// The same with a sentence saying what went wrong, for conditions that do not speak for themselves.
#define KIT_CHECK_MSG(condition, message)                                      \
    do {                                                                       \
        if (!(condition)) [[unlikely]]                                         \
            ::kit::checkFailed(__FILE__, __LINE__, #condition, (message));     \
    } while (false)

// For code that touches the view tree or the main loop's timers.
#define KIT_CHECK_MAIN_THREAD() KIT_CHECK_MSG(::kit::onMainThread(), "main thread only")
