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

// Posts are delivered synchronously, on the posting thread, to observers in the order they
// were added. Observers are keyed by an owner pointer so a screen can remove all of its
// observers at once when it goes.
class NotificationCenter {
public:
    static NotificationCenter& defaultCenter();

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
