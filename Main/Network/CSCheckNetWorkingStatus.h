#pragma once

#include "Kit/Core/NotificationCenter.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kit { class Reachability; }

namespace mirel {

// Keeps a short text naming the kind of network the device is on ("wifi", "2G", "3G", "4G" or
// "None Connection") and keeps it current while the route to the internet changes. The duel
// square reads it to decide whether to warn about mobile data. Main thread only.
class CSCheckNetWorkingStatus {
public:
    static CSCheckNetWorkingStatus& shareCSCheckNetWorkingStaus();

    // Starts (or restarts) watching with a new watcher and updates netWorkStr before returning.
    void checkTheNetWorkingStatus();
    // Change notifications: only the current watcher's count.
    void reachabilityChanged(const kit::Notification& notification);
    void updateInterfaceWithReachability(const std::shared_ptr<kit::Reachability>& reachability);
    void getReachability(const std::shared_ptr<kit::Reachability>& reachability);

    // 0 not reachable, 1 without the cellular network, 2 cellular of unknown generation, 3 second,
    // 4 third, 5 fourth generation.
    static int statusNumber(std::optional<std::uint32_t> flags, const std::optional<std::string>& radioAccessTechnology);
    static std::string textForStatus(int status);

    std::shared_ptr<kit::Reachability> internetReachability;
    std::string netWorkStr; // empty until the first check

    void resetForTesting();

private:
    CSCheckNetWorkingStatus() = default;
    kit::Subscription m_reachabilitySubscription;
};

} // namespace mirel
