#pragma once

#include <type_traits>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace kit {

// Views that scrolled out of sight, waiting under a key to be handed out again, and the
// factories that make new ones for a key. Tables keep their cells in one, collections their
// cells and their headers and footers.
template <class V>
class ReusePool {
public:
    using Factory = std::function<std::shared_ptr<V>(const std::string& key)>;

    void registerFactory(const std::string& key, Factory factory) { m_factories[key] = std::move(factory); }
    bool knows(const std::string& key) const { return m_factories.contains(key) || m_waiting.contains(key); }

    // A waiting view, prepared for reuse; none when nothing waits under the key.
    std::shared_ptr<V> takeWaiting(const std::string& key)
    {
        auto it = m_waiting.find(key);
        if (it == m_waiting.end() || it->second.empty())
            return nullptr;
        auto view = std::move(it->second.back());
        it->second.pop_back();
        view->prepareForReuse();
        return view;
    }

    // A waiting view, else a new one from the key's factory; none when the key has no factory
    // (said on the error stream, naming `what`) or the factory made none.
    std::shared_ptr<V> dequeue(const std::string& key, const char* what)
    {
        if (auto view = takeWaiting(key))
            return view;
        auto factory = m_factories.find(key);
        if (factory != m_factories.end() && factory->second)
            return factory->second(key);
        std::fprintf(stderr, "kit: no %s class registered for \"%s\"; using a plain one\n", what, key.c_str());
        return nullptr;
    }

    // A view without a key is not reusable and is let go. A data source may hand out one view
    // for several places; it waits once.
    void enqueue(const std::string& key, const std::shared_ptr<V>& view)
    {
        if (key.empty() || !view)
            return;
        auto& waiting = m_waiting[key];
        if (std::find(waiting.begin(), waiting.end(), view) == waiting.end())
            waiting.push_back(view);
    }

private:
    std::unordered_map<std::string, std::vector<std::shared_ptr<V>>> m_waiting;
    std::unordered_map<std::string, Factory> m_factories;
};

// Takes out of `shown` (a map from a place to its view) every entry whose place `goes`, handing
// its view to `recycle` first.
template <class Map, class Goes, class Recycle>
void recycleShownIf(Map& shown, Goes goes, Recycle recycle)
{
    for (auto it = shown.begin(); it != shown.end();) {
        if (goes(it->first)) {
            if constexpr (std::is_invocable_v<Recycle&, const typename Map::key_type&, typename Map::mapped_type&>)
                recycle(it->first, it->second);
            else
                recycle(it->second);
            it = shown.erase(it);
        } else {
            ++it;
        }
    }
}

// The places and the views of `shown`, in the map's order.
template <class Map>
std::vector<typename Map::key_type> shownPlaces(const Map& shown)
{
    std::vector<typename Map::key_type> out;
    out.reserve(shown.size());
    for (auto& entry : shown)
        out.push_back(entry.first);
    return out;
}

template <class Map>
std::vector<typename Map::mapped_type> shownViews(const Map& shown)
{
    std::vector<typename Map::mapped_type> out;
    out.reserve(shown.size());
    for (auto& entry : shown)
        out.push_back(entry.second);
    return out;
}

// The view shown at a place, or null when none is.
template <class Map>
typename Map::mapped_type shownAt(const Map& shown, const typename Map::key_type& place)
{
    auto it = shown.find(place);
    return it == shown.end() ? nullptr : it->second;
}

// The place a view is shown at, or none when it is not shown.
template <class Map, class V>
std::optional<typename Map::key_type> placeOfShown(const Map& shown, const V& view)
{
    for (auto& [place, v] : shown)
        if (v.get() == &view)
            return place;
    return std::nullopt;
}

} // namespace kit
