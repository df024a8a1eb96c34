#pragma once

#include "Kit/Core/Json.h"

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kit {

struct Notification {
    std::string name;
    std::any object;   // what the poster hands along (a number, a view, a model...)
    Json userInfo;     // extra values; null when none
};

using ObserverToken = std::uint64_t;
class NotificationCenter;

// One observation that lasts as long as this object: destroying it (or reset()) removes the
// observer, so an owner that keeps its subscriptions as members never leaves a handler that
// points at it behind. Move-only, like the owner's other handles.
class [[nodiscard]] Subscription {
public:
    Subscription() = default;
    Subscription(NotificationCenter* center, ObserverToken token)
        : m_center(center)
        , m_token(token)
    {
    }
    Subscription(Subscription&& other) noexcept;
    Subscription& operator=(Subscription&& other) noexcept;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { reset(); }

    void reset();
    bool isActive() const;

private:
    NotificationCenter* m_center = nullptr;
    ObserverToken m_token = 0;
};

// Posts are delivered synchronously, on the posting thread, to observers in the order they
// were added. Owners hold Subscriptions, which end the observation when they go; the older
// owner-keyed calls remain for observers that are not objects with a lifetime (tests).
class NotificationCenter {
public:
    static NotificationCenter& defaultCenter();

    Subscription subscribe(const std::string& name, std::function<void(const Notification&)> handler);
    bool hasObserver(ObserverToken token) const;

    ObserverToken addObserver(const void* owner, const std::string& name, std::function<void(const Notification&)> handler);
    void removeObserver(ObserverToken token);
    void removeObserver(const void* owner);
    void removeObserver(const void* owner, const std::string& name);

    void post(const std::string& name, std::any object = {}, Json userInfo = nullptr);
    void post(const Notification& notification);

    std::size_t observerCount(const std::string& name) const;
    void resetForTesting();

private:
    struct Entry {
        ObserverToken token;
        const void* owner;
        std::string name;
        std::shared_ptr<std::function<void(const Notification&)>> handler;
    };
    std::vector<Entry> m_entries;
    ObserverToken m_next = 1;
};

} // namespace kit
