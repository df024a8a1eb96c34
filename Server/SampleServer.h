#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib { class Server; }

namespace mirel::server {

// One request as the server received it, kept so tests can check exactly what the app sent.
struct RecordedRequest {
    std::string method;
    std::string path;       // as sent, doubled slashes included
    std::string query;      // raw query string
    std::multimap<std::string, std::string> headers;
    std::string body;
    std::string contentType;
};

// The sample server: speaks the app's API on 127.0.0.1 for the four host roles under /api/,
// /storage/, /pic/ and /log/.
class SampleServer {
public:
    SampleServer();
    ~SampleServer();

    // Listens on 127.0.0.1:port (0 picks a free port) on a thread of its own; returns the port,
    // or -1 when it cannot listen.
    int start(int port = 0);
    void stop();
    void wait();
    int port() const { return m_port; }
    std::string baseUrl() const;

    std::vector<RecordedRequest> requests() const;
    void clearRequests();

private:
    void record(RecordedRequest request);

    std::unique_ptr<httplib::Server> m_http;
    std::thread m_thread;
    int m_port = -1;
    mutable std::mutex m_mutex;
    std::vector<RecordedRequest> m_requests;
};

} // namespace mirel::server
