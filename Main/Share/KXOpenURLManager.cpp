#include "Main/Share/KXOpenURLManager.h"

#include <vector>

namespace mirel {

KXOpenURLManager& KXOpenURLManager::defaultManager()
{
    static KXOpenURLManager* manager = new KXOpenURLManager;
    return *manager;
}

void KXOpenURLManager::addHandler(Handler handler, const std::string& key)
{
    if (handler)
        m_handlers[key] = std::move(handler);
    else
        m_handlers.erase(key);
}

bool KXOpenURLManager::openURL(const std::string& url)
{
    // Walk over the names as they are now: a handler that registers another one while it runs
    // does not disturb the walk, and the new one is asked from the next URL on.
    std::vector<std::string> names;
    names.reserve(m_handlers.size());
    for (const auto& entry : m_handlers)
        names.push_back(entry.first);
    for (const std::string& name : names) {
        auto it = m_handlers.find(name);
        if (it == m_handlers.end())
            continue;
        // A copy, so the handler may replace itself while it runs.
        Handler handler = it->second;
        if (handler(url))
            return true;
    }
    return false;
}

} // namespace mirel
