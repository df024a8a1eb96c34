/*
 * Polls the current probe on a repeating timer and posts a notification when the flags differ from
 * the last ones seen. The probe is looked up at each read, so a replacement reaches running
 * watchers at their next poll.
 */
#include "Kit/Device/Reachability.h"

#include "Kit/Core/NotificationCenter.h"
#include "Kit/Core/Timer.h"
#include "Kit/Device/LinuxNetworkProbe.h"

#include <mutex>

namespace kit {

namespace {
std::mutex g_mutex;
std::shared_ptr<NetworkProbe> g_probe;
} // namespace

void Reachability::setProbe(std::shared_ptr<NetworkProbe> probe)
{
    std::lock_guard lock(g_mutex);
    g_probe = std::move(probe);
}

std::shared_ptr<NetworkProbe> Reachability::probe()
{
    std::lock_guard lock(g_mutex);
    if (!g_probe)
        g_probe = std::make_shared<LinuxNetworkProbe>();
    return g_probe;
}

std::shared_ptr<Reachability> Reachability::reachabilityForInternetConnection()
{
    return std::shared_ptr<Reachability>(new Reachability());
}

std::optional<std::uint32_t> Reachability::flags() const
{
    return probe()->internetFlags();
}

bool Reachability::startNotifier(double pollSeconds)
{
    m_lastFlags = flags();
    // A strong capture would make the watcher and its timer own each other, and the destructor
    // would never run.
    std::weak_ptr<Reachability> weak = weak_from_this();
    m_timer = Timer::scheduled(pollSeconds, true, [weak] {
        if (auto self = weak.lock())
            self->poll();
    });
    return true;
}

void Reachability::stopNotifier()
{
    m_timer.reset();
}

Reachability::~Reachability()
{
    stopNotifier();
}

void Reachability::poll()
{
    auto now = flags();
    // Flags becoming unreadable, or readable again, count as a change too.
    if (now == m_lastFlags)
        return;
    m_lastFlags = now;
    NotificationCenter::defaultCenter().post(changedNotification, shared_from_this());
}

} // namespace kit
