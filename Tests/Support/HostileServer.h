#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace kit::test {

// A request as the hostile server received it.
struct HostileRequest {
    std::string method;
    std::string path;
    std::string query;
    std::string body;
    std::multimap<std::string, std::string> headers;

    // Header lookup ignores case, as HTTP does.
    std::optional<std::string> header(const std::string& name) const;
};

// How the hostile server answers one request.
struct HostileReply {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers; // e.g. {"Location", "..."}
    double delaySeconds = 0;   // held back before anything is sent
    // The body goes out in this many pieces, `pieceInterval` seconds apart: slow, but moving.
    int pieces = 1;
    double pieceInterval = 0;
    // Headers, then a blank now and then for as long as the server runs: a reply that never ends.
    bool endless = false;

    static HostileReply json(std::string body, int status = 200);
    static HostileReply redirect(int status, std::string location);
};

// A server on 127.0.0.1 whose every answer a test writes, for what the sample server will not
// do: redirect to another host, send a reply that never ends, or trickle a large one. Every
// request, whatever its method or path, goes to the handler.
class HostileServer {
public:
    using Handler = std::function<HostileReply(const HostileRequest&)>;

    explicit HostileServer(Handler handler);
    ~HostileServer();
    HostileServer(const HostileServer&) = delete;
    HostileServer& operator=(const HostileServer&) = delete;

    // Listens on a free loopback port; returns it, or -1.
    int start();
    // Ends every reply still being sent and stops listening.
    void stop();
    int port() const { return m_port; }
    // "http://127.0.0.1:PORT/".
    std::string baseUrl() const;
    std::vector<HostileRequest> requests() const;
    void setHandler(Handler handler);

private:
    bool sleepUnlessStopping(double seconds);

    std::unique_ptr<httplib::Server> m_http;
    std::thread m_thread;
    int m_port = -1;
    mutable std::mutex m_mutex;
    std::condition_variable m_stopCv;
    bool m_stopping = false;
    Handler m_handler;
    std::vector<HostileRequest> m_requests;
};

} // namespace kit::test
