/*
 * Delivers named notifications to registered handlers, synchronously and in the order they were
 * added. Every handler is an entry in m_entries under a token; observers are removed by token, by
 * owner or by owner and name, while a Subscription holds the token and removes its entry on reset.
 * Posting works on a copy of the matching entries, so handlers may change the list as they run. No
 * lock guards the list, so calls on different threads must not overlap.
 */
#include "Kit/Core/NotificationCenter.h"

#include <algorithm>
#include <utility>

namespace kit {

NotificationCenter& NotificationCenter::defaultCenter()
{
    // Never destroyed: subscriptions held by static objects end after static destruction began.
    static NotificationCenter* center = new NotificationCenter();
    return *center;
}

// The source is left with no center and token 0, so its own reset() does nothing and only one
// handle ends the subscription.
Subscription::Subscription(Subscription&& other) noexcept
    : m_center(std::exchange(other.m_center, nullptr))
    , m_token(std::exchange(other.m_token, 0))
{
}

Subscription& Subscription::operator=(Subscription&& other) noexcept
{
    // Without this test, assigning a handle to itself would end its subscription. The reset comes
    // before the take-over because the old token would otherwise be lost and its observer left
    // registered.
    if (this != &other) {
        reset();
        m_center = std::exchange(other.m_center, nullptr);
        m_token = std::exchange(other.m_token, 0);
    }
    return *this;
}

void Subscription::reset()
{
    if (m_center)
        m_center->removeObserver(m_token);
    m_center = nullptr;
    m_token = 0;
}

bool Subscription::isActive() const
{
    // Asks the center because the entry can disappear without this handle, as resetForTesting
    // does.
    return m_center && m_center->hasObserver(m_token);
}

Subscription NotificationCenter::subscribe(const std::string& name, std::function<void(const Notification&)> handler)
{
    return Subscription(this, addObserver(nullptr, name, std::move(handler)));
}

bool NotificationCenter::hasObserver(ObserverToken token) const
{
    return std::any_of(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.token == token; });
}

ObserverToken NotificationCenter::addObserver(const void* owner, const std::string& name, std::function<void(const Notification&)> handler)
{
    ObserverToken token = m_next++;
    // The handler is shared so that post() can hold on to it: one that removes itself while
    // running is not destroyed under its own call.
    m_entries.push_back({token, owner, name, std::make_shared<std::function<void(const Notification&)>>(std::move(handler))});
    return token;
}

void NotificationCenter::removeObserver(ObserverToken token)
{
    std::erase_if(m_entries, [&](const Entry& e) { return e.token == token; });
}

void NotificationCenter::removeObserver(const void* owner)
{
    if (!owner)
        return; // subscriptions have no owner key; they end through their own handle
    std::erase_if(m_entries, [&](const Entry& e) { return e.owner == owner; });
}

void NotificationCenter::removeObserver(const void* owner, const std::string& name)
{
    std::erase_if(m_entries, [&](const Entry& e) { return e.owner == owner && e.name == name; });
}

void NotificationCenter::post(const std::string& name, std::any object, Json userInfo)
{
    post(Notification{name, std::move(object), std::move(userInfo)});
}

void NotificationCenter::post(const Notification& notification)
{
    // Take the matching handlers first: an observer may add or remove observers while handling.
    std::vector<std::pair<ObserverToken, std::shared_ptr<std::function<void(const Notification&)>>>> targets;
    for (auto& e : m_entries)
        if (e.name == notification.name)
            targets.emplace_back(e.token, e.handler);
    for (auto& target : targets) {
        const ObserverToken token = target.first;
        // Searched afresh before each call, since earlier handlers may have changed the list. An
        // observer removed meanwhile is skipped, and one added meanwhile first hears the next
        // post.
        bool stillThere = std::any_of(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.token == token; });
        if (stillThere)
            (*target.second)(notification);
    }
}

std::size_t NotificationCenter::observerCount(const std::string& name) const
{
    return std::count_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.name == name; });
}

void NotificationCenter::resetForTesting()
{
    // m_next keeps counting, so a handle left from before cannot match, or remove, an observer
    // added later.
    m_entries.clear();
}

} // namespace kit
