/*
 * Watches the route to the internet and turns its flags into a short network text.
 * checkTheNetWorkingStatus subscribes, installs a new watcher and runs one update directly; later
 * changes enter through reachabilityChanged. Both paths pass the identity check in
 * updateInterfaceWithReachability, then go through getReachability to netWorkStr.
 */
#include "Main/Network/CSCheckNetWorkingStatus.h"

#include "Kit/Device/Reachability.h"

namespace mirel {

using namespace kit::ReachabilityFlags;

CSCheckNetWorkingStatus& CSCheckNetWorkingStatus::shareCSCheckNetWorkingStaus()
{
    static CSCheckNetWorkingStatus status;
    return status;
}

void CSCheckNetWorkingStatus::checkTheNetWorkingStatus()
{
    // The subscription outlives watcher restarts; a second one would handle each change twice.
    if (!m_reachabilitySubscription.isActive()) {
        m_reachabilitySubscription = kit::NotificationCenter::defaultCenter().subscribe(kit::Reachability::changedNotification,
            [this](const kit::Notification& n) { reachabilityChanged(n); });
    }
    internetReachability = kit::Reachability::reachabilityForInternetConnection();
    internetReachability->startNotifier();
    updateInterfaceWithReachability(internetReachability);
}

void CSCheckNetWorkingStatus::reachabilityChanged(const kit::Notification& notification)
{
    // The pointer form of any_cast gives null for another type, so such a notification is ignored
    // instead of throwing.
    if (auto* reachability = std::any_cast<std::shared_ptr<kit::Reachability>>(&notification.object))
        updateInterfaceWithReachability(*reachability);
}

void CSCheckNetWorkingStatus::updateInterfaceWithReachability(const std::shared_ptr<kit::Reachability>& reachability)
{
    if (reachability && reachability == internetReachability)
        getReachability(reachability);
}

void CSCheckNetWorkingStatus::getReachability(const std::shared_ptr<kit::Reachability>& reachability)
{
    auto flags = reachability->flags();
    std::optional<std::string> radio;
    // The radio is asked for just on a reachable cellular route, the one case where statusNumber
    // uses it.
    if (flags && (*flags & Reachable) && (*flags & IsWWAN))
        radio = kit::Reachability::probe()->currentRadioAccessTechnology();
    netWorkStr = textForStatus(statusNumber(flags, radio));
}

int CSCheckNetWorkingStatus::statusNumber(std::optional<std::uint32_t> maybeFlags, const std::optional<std::string>& radio)
{
    std::uint32_t flags = maybeFlags.value_or(0);
    if (!(flags & Reachable))
        return 0;
    if (!(flags & IsWWAN)) {
        if (!(flags & ConnectionRequired))
            return 1;
        // A connection must still be made, but it opens by itself on traffic or demand without the
        // user, so it counts as connected.
        if ((flags & (ConnectionOnTraffic | ConnectionOnDemand)) && !(flags & InterventionRequired))
            return 1;
        return 0;
    }
    if (radio) {
        if (*radio == kit::RadioAccessTechnology::LTE)
            return 5;
        if (*radio == kit::RadioAccessTechnology::Edge || *radio == kit::RadioAccessTechnology::GPRS)
            return 3;
        return 4;
    }
    // Without a radio name the flags decide: transient with ConnectionRequired gives 3 ("2G"),
    // transient alone gives 4 ("3G"), and not transient gives 2, which also reads "3G".
    if (flags & TransientConnection)
        return (flags & ConnectionRequired) ? 3 : 4;
    return 2;
}

std::string CSCheckNetWorkingStatus::textForStatus(int status)
{
    switch (status) {
    case 1:
        return "wifi";
    case 3:
        return "2G";
    case 5:
        return "4G";
    case 2:
        // A cellular link of unknown generation is still mobile data: it must never keep an
        // earlier "wifi", or the mobile-data warning would be skipped.
    case 4:
        return "3G";
    default:
        return "None Connection";
    }
}

void CSCheckNetWorkingStatus::resetForTesting()
{
    m_reachabilitySubscription.reset();
    internetReachability.reset();
    netWorkStr.clear();
}

} // namespace mirel
