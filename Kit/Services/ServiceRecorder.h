#pragma once

#include "Kit/Core/Json.h"

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

// One call the app made on an outside service: which service ("analytics.push", "wechat",
// "qq"...), which operation, and the values it passed.
struct ServiceCall {
    std::string service;
    std::string operation;
    Json arguments;
};

// Every stand-in for an outside library writes here, in call order, so the order of a launch
// (register with WeChat before QQ, push before statistics...) can be checked across services.
// It is memory only: nothing here is ever printed or written to disk, which is why it may hold
// the application keys the app hands over.
class ServiceRecorder {
public:
    static ServiceRecorder& shared();

    void record(std::string service, std::string operation, Json arguments = Json::object());

    std::vector<ServiceCall> calls() const;
    // The calls of one service, or of every service whose name starts with `service` + ".".
    std::vector<ServiceCall> calls(std::string_view service) const;
    // "service.operation" for each call, in order: the form order checks compare against.
    std::vector<std::string> sequence() const;
    // Index of the first call of that service and operation, or -1.
    int indexOf(std::string_view service, std::string_view operation) const;

    void clear();

    // Called on the recording thread right after each call is recorded, so a test can look at
    // the rest of the app at that moment (which windows show, what was sent). clear() removes it.
    void setObserverForTesting(std::function<void(const ServiceCall&)> observer);

private:
    mutable std::mutex m_mutex;
    std::vector<ServiceCall> m_calls;
    std::function<void(const ServiceCall&)> m_observer;
};

} // namespace kit
