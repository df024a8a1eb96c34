#pragma once

#include "Kit/Core/Check.h"

#include <functional>
#include <type_traits>
#include <utility>

namespace kit {

template <class Signature>
class OnceCallback;

// A callback that runs at most once: the completion of a request, the end of an animation.
// It is move-only, and running it takes an rvalue (`std::move(done)(reply)`), so code that could
// run it twice does not compile without saying so; running it empties it, and running an empty
// one fails a check. Test with `if (done)` where a callback is optional.
template <class R, class... Args>
class OnceCallback<R(Args...)> {
public:
    OnceCallback() = default;
    OnceCallback(std::nullptr_t) { }
    template <class F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, OnceCallback> && std::is_invocable_r_v<R, std::decay_t<F>&, Args...>)
    OnceCallback(F&& f)
        : m_f(std::forward<F>(f))
    {
    }

    OnceCallback(OnceCallback&& other) noexcept
        : m_f(std::exchange(other.m_f, nullptr))
    {
    }
    OnceCallback& operator=(OnceCallback&& other) noexcept
    {
        m_f = std::exchange(other.m_f, nullptr);
        return *this;
    }
    OnceCallback(const OnceCallback&) = delete;
    OnceCallback& operator=(const OnceCallback&) = delete;

    explicit operator bool() const { return static_cast<bool>(m_f); }

    R operator()(Args... args) &&
    {
        KIT_CHECK_MSG(m_f, "a once-only callback ran twice, or was empty");
        auto f = std::exchange(m_f, nullptr);
        return f(std::forward<Args>(args)...);
    }

private:
    std::move_only_function<R(Args...)> m_f;
};

} // namespace kit
