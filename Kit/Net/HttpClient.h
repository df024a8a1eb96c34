#pragma once

#include "Kit/Core/Once.h"
#include "Kit/Net/HttpRequest.h"
#include "Kit/Net/HttpResponse.h"
#include "Kit/Net/HttpTask.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace kit {

// Runs once, on the main loop, when the exchange ends.
using HttpCompletion = OnceCallback<void(const HttpResponse& response)>;
// Bytes received so far and the expected total (0 when the server did not say).
using HttpProgress = std::function<void(std::int64_t received, std::int64_t expected)>;

// HTTP on libcurl. All exchanges run concurrently on one network thread (curl's multi interface);
// every completion and progress report runs on the main run loop. Each exchange ends in exactly
// one completion: a reply (any status), or an error in the response.
class HttpClient {
public:
    static HttpClient& shared();

    // Initialises libcurl. Call it once at the top of main(), before any thread starts;
    // shared() calls it too, for programs that do not.
    static void globalInit();

    std::shared_ptr<HttpTask> start(HttpRequest request, HttpCompletion completion, HttpProgress progress = {});

    // Exchanges started and not yet completed.
    std::size_t activeCount() const;

    // Called on the starting thread with each request as start() takes it, before anything is
    // sent, so a test can place a request among the app's other steps. Empty to remove.
    void setStartObserverForTesting(std::function<void(const HttpRequest&)> observer);

private:
    friend class HttpTask;
    struct Transfer;

    HttpClient();
    void wakeUp();
    void run();
    void finishTransfer(Transfer* transfer, int curlCode);
    void complete(std::unique_ptr<Transfer> transfer, HttpResponse response);

    void* m_multi = nullptr;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::deque<std::unique_ptr<Transfer>> m_incoming;
    std::atomic<std::size_t> m_active{0};
    std::atomic<std::uint64_t> m_nextIdentifier{1};
    std::function<void(const HttpRequest&)> m_startObserver;
};

} // namespace kit
