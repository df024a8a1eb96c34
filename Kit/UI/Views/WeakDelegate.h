#pragma once

#include <memory>

namespace kit {

// A delegate reference that owns nothing: either a weak pointer to another object, or the
// owning object itself (lists are often their own data source and delegate, which a weak
// pointer cannot express from inside a constructor). `lock` gives a shared pointer for the
// length of one call, or nothing when the delegate is gone.
template <class T>
class WeakDelegate {
public:
    void set(std::weak_ptr<T> delegate)
    {
        m_weak = std::move(delegate);
        m_self = nullptr;
        m_owner = nullptr;
        m_lockOwner = nullptr;
    }
    // `owner` is the object `self` is part of; once it is managed by a shared pointer, lock()
    // shares that ownership (before, lock() gives nothing).
    template <class Owner>
    void setSelf(const Owner* owner, T* self)
    {
        m_weak.reset();
        m_self = self;
        m_owner = owner;
        m_lockOwner = [](const void* o) -> std::shared_ptr<const void> {
            return static_cast<const Owner*>(o)->weak_from_this().lock();
        };
    }
    void reset() { set({}); }

    std::shared_ptr<T> lock() const
    {
        if (m_self) {
            std::shared_ptr<const void> owner = m_lockOwner(m_owner);
            return owner ? std::shared_ptr<T>(owner, m_self) : nullptr;
        }
        return m_weak.lock();
    }
    bool isSelf() const { return m_self != nullptr; }

private:
    std::weak_ptr<T> m_weak;
    T* m_self = nullptr;
    const void* m_owner = nullptr;
    std::shared_ptr<const void> (*m_lockOwner)(const void*) = nullptr;
};

} // namespace kit
