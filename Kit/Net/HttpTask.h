#pragma once

#include "Kit/Net/HttpRequest.h"

#include <atomic>
#include <cstdint>

namespace kit {

class HttpClient;

// A started exchange. The client holds it until the completion has run; a caller may keep it to
// cancel the exchange or to see whether it is over, or simply drop it.
class HttpTask {
public:
    HttpTask(std::uint64_t identifier, HttpRequest request, double startTime);

    std::uint64_t identifier() const { return m_identifier; }
    // The request as started, without its body's bytes: a raw body and the parts' data go to the
    // exchange when it starts (the URL, headers, part names and limits stay).
    const HttpRequest& request() const { return m_request; }
    // Wall-clock seconds since 1970 (kit::Clock::wallNow) when the exchange was handed over.
    double startTime() const { return m_startTime; }

    // Stops the exchange; its completion still runs once, with HttpErrorCode::Cancelled, unless
    // the reply was already on its way to the main thread.
    void cancel();
    bool isCancelled() const { return m_cancelled.load(); }
    // True once the completion has run (main thread).
    bool isFinished() const { return m_finished.load(); }

private:
    friend class HttpClient;

    std::uint64_t m_identifier;
    HttpRequest m_request;
    double m_startTime;
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_finished{false};
};

} // namespace kit
