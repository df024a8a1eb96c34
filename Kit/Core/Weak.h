#pragma once

#include "Kit/Core/Check.h"

#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

// Typed handles to objects shared through std::enable_shared_from_this, and callbacks that hold
// their object weakly.
//
// Views and controllers derive from enable_shared_from_this through their kit base, so
// shared_from_this() answers the base type. sharedFrom(this) and weakFrom(this) answer the type of
// `this` instead, without a cast, by sharing the base's ownership (the aliasing constructor).
//
// bindWeak(this, &Screen::reload) makes a callback that runs reload() while the screen lives and
// does nothing once it is gone: the one expression for a reply, a timer or an animation that may
// outlast its screen. bindWeakDroppingArgs(this, &Screen::reload) is the same for a signal whose
// arguments the method does not take (a button's sender, a gesture, an error).

namespace kit {

// A strong handle of the exact type of `self`. `self` must already be owned by a shared pointer.
template <class T>
std::shared_ptr<T> sharedFrom(T* self)
{
    return std::shared_ptr<T>(self->shared_from_this(), self);
}

// A weak handle of the exact type of `self`; empty when `self` is not (or no longer) owned by a
// shared pointer, as during its constructor.
template <class T>
std::weak_ptr<T> weakFrom(T* self)
{
    auto owner = self->weak_from_this().lock();
    if (!owner)
        return {};
    return std::shared_ptr<T>(std::move(owner), self);
}

namespace detail {

template <class T, class F, class... Bound>
class WeakBound {
public:
    WeakBound(std::weak_ptr<T> target, F f, Bound... bound)
        : m_target(std::move(target))
        , m_f(std::move(f))
        , m_bound(std::move(bound)...)
    {
    }

    // Runs `f` on the object with the bound values first, then the call's own, when the object is
    // still alive. The object stays alive for the length of the call.
    template <class... Args>
    void operator()(Args&&... args)
    {
        auto target = m_target.lock();
        if (!target)
            return;
        std::apply([&](auto&... bound) { std::invoke(m_f, *target, bound..., std::forward<Args>(args)...); }, m_bound);
    }

private:
    std::weak_ptr<T> m_target;
    F m_f;
    std::tuple<Bound...> m_bound;
};

// Like WeakBound, but the call's own arguments are dropped: for a signal that hands a sender, a
// gesture or an error the callback does not need.
template <class T, class F, class... Bound>
class WeakBoundDroppingArgs {
public:
    WeakBoundDroppingArgs(std::weak_ptr<T> target, F f, Bound... bound)
        : m_bound(std::move(target), std::move(f), std::move(bound)...)
    {
    }

    template <class... Args>
    void operator()(Args&&...)
    {
        m_bound();
    }

private:
    WeakBound<T, F, Bound...> m_bound;
};

} // namespace detail

// `f` is a member function of T or anything callable as f(T&, bound..., args...). What it returns
// is dropped: a callback through a dead handle has nothing to return.
template <class T, class F, class... Bound>
auto bindWeak(std::weak_ptr<T> target, F f, Bound... bound)
{
    return detail::WeakBound<T, F, std::decay_t<Bound>...>(std::move(target), std::move(f), std::move(bound)...);
}

template <class T, class F, class... Bound>
auto bindWeak(const std::shared_ptr<T>& target, F f, Bound... bound)
{
    return bindWeak(std::weak_ptr<T>(target), std::move(f), std::move(bound)...);
}

// Binding `this` before a shared pointer owns it (in a constructor) would make a callback that can
// never run, so it fails a check instead.
template <class T, class F, class... Bound>
auto bindWeak(T* self, F f, Bound... bound)
{
    std::weak_ptr<T> weak = weakFrom(self);
    KIT_CHECK_MSG(!weak.expired(), "bindWeak(this) before a shared pointer owns the object");
    return bindWeak(std::move(weak), std::move(f), std::move(bound)...);
}

// bindWeakDroppingArgs(this, &Screen::reload): the same callback as bindWeak, for a signal whose
// arguments (a control's sender, a gesture, an error) the method does not take.
template <class T, class F, class... Bound>
auto bindWeakDroppingArgs(T* self, F f, Bound... bound)
{
    std::weak_ptr<T> weak = weakFrom(self);
    KIT_CHECK_MSG(!weak.expired(), "bindWeakDroppingArgs(this) before a shared pointer owns the object");
    return detail::WeakBoundDroppingArgs<T, F, std::decay_t<Bound>...>(std::move(weak), std::move(f), std::move(bound)...);
}

template <class T, class F, class... Bound>
auto bindWeakDroppingArgs(std::weak_ptr<T> target, F f, Bound... bound)
{
    return detail::WeakBoundDroppingArgs<T, F, std::decay_t<Bound>...>(std::move(target), std::move(f), std::move(bound)...);
}

} // namespace kit
