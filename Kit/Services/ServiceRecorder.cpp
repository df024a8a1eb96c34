/*
 * Keeps the calls in one list in the order they were recorded, until clear empties it. A single
 * mutex guards the list and the observer. The queries answer copies or an index, so a caller can
 * walk a result while other threads go on recording. An index from indexOf counts from the last
 * clear.
 */
#include "Kit/Services/ServiceRecorder.h"

namespace kit {

ServiceRecorder& ServiceRecorder::shared()
{
    static ServiceRecorder recorder;
    return recorder;
}

void ServiceRecorder::record(std::string service, std::string operation, Json arguments)
{
    std::function<void(const ServiceCall&)> observer;
    ServiceCall call {std::move(service), std::move(operation), std::move(arguments)};
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(call);
        // The observer is copied here and run after the lock is released, because the mutex is not
        // recursive: an observer that asked for calls() under it would deadlock.
        observer = m_observer;
    }
    if (observer)
        observer(call);
}

void ServiceRecorder::setObserverForTesting(std::function<void(const ServiceCall&)> observer)
{
    std::lock_guard lock(m_mutex);
    m_observer = std::move(observer);
}

std::vector<ServiceCall> ServiceRecorder::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

std::vector<ServiceCall> ServiceRecorder::calls(std::string_view service) const
{
    std::lock_guard lock(m_mutex);
    std::vector<ServiceCall> out;
    for (const ServiceCall& call : m_calls) {
        std::string_view name = call.service;
        // The dot check keeps whole name parts together: "analytics" matches "analytics" and
        // "analytics.push" but not "analyticsx". The size check comes first so the index stays in
        // range.
        if (name == service || (name.starts_with(service) && name.size() > service.size() && name[service.size()] == '.'))
            out.push_back(call);
    }
    return out;
}

std::vector<std::string> ServiceRecorder::sequence() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> out;
    out.reserve(m_calls.size());
    for (const ServiceCall& call : m_calls)
        out.push_back(call.service + "." + call.operation);
    return out;
}

int ServiceRecorder::indexOf(std::string_view service, std::string_view operation) const
{
    std::lock_guard lock(m_mutex);
    for (size_t i = 0; i < m_calls.size(); ++i)
        if (m_calls[i].service == service && m_calls[i].operation == operation)
            return static_cast<int>(i);
    return -1;
}

void ServiceRecorder::clear()
{
    std::lock_guard lock(m_mutex);
    m_calls.clear();
    m_observer = nullptr;
}

} // namespace kit
