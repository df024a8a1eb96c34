#pragma once

#include "Kit/Device/NetworkProbe.h"

#include <memory>
#include <optional>

namespace kit {

class Timer;

// A watcher of the route to the internet. Once its notifier is started it looks at the route
// every few seconds on the main loop and, when the flags change, posts
// Reachability::changedNotification with itself (a std::shared_ptr<Reachability>) as the object.
// Dropping the last reference stops it.
class Reachability : public std::enable_shared_from_this<Reachability> {
public:
    static constexpr const char* changedNotification = "kNetworkReachabilityChangedNotification";

    static std::shared_ptr<Reachability> reachabilityForInternetConnection();

    // The source of connection facts for every watcher; the Linux probe unless replaced.
    static void setProbe(std::shared_ptr<NetworkProbe> probe);
    static std::shared_ptr<NetworkProbe> probe();

    // The flags now; nullopt when they cannot be read.
    std::optional<std::uint32_t> flags() const;

    bool startNotifier(double pollSeconds = 2.0);
    void stopNotifier();
    ~Reachability();

private:
    Reachability() = default;
    void poll();

    std::shared_ptr<Timer> m_timer;
    std::optional<std::uint32_t> m_lastFlags;
};

} // namespace kit
