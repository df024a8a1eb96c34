#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace mirel::server {

// How much a client may ask of the server's front door.
struct FrontLimits {
    double requestSeconds = 10;      // the whole header and body of one request, from its first byte
    double idleSeconds = 5;          // a kept-alive connection waiting for its next request
    double writeSeconds = 10;        // one reply
    std::size_t maxHeaderBytes = 16 * 1024;
    // Uploads: the app's form carries its picture (at most 10 MB) twice, as a field and as a
    // file part, with a few short fields.
    std::size_t maxBodyBytes = 20 * 1024 * 1024 + 64 * 1024;
    // A URL-encoded form carries texts alone: a post of 2,000 Chinese characters is 18 KB so
    // encoded, and each field is bounded again by its route (formValue) when it is read.
    std::size_t maxFormBodyBytes = 64 * 1024;
    std::size_t maxConnections = 8192;
    // Request bytes held at once across every connection: those being read and those whose
    // request a worker is handling. Each connection is bounded by the two limits above, but
    // thousands of them together are not; a request whose bytes would pass this gets 503.
    // Clients (by address) share it fairly: one holding less than an equal share is let in by
    // refusing the unfinished requests of clients holding more than theirs. It holds the three
    // uploads one app user sends at once, each of a picture at the cap.
    std::size_t maxBufferedBytes = 64 * 1024 * 1024;
    int workers = 32;
    int backlog = 4096;
};

// The sample server's front door: httplib's router and handlers behind an accept loop of our own.
//
// httplib reads a request on a worker thread with a time-out per read and no limit on the whole,
// so a client trickling a header byte every few seconds holds a worker for ever, and it accepts
// framing that a strict server refuses. Here one thread reads every connection without blocking
// (epoll), each request whole (header and body) against a total deadline, and checks its framing;
// only a complete, well-formed request reaches a worker, which hands the bytes to httplib's
// request processing from memory and writes the reply. Slow clients therefore cost a buffer, not
// a worker, and stopping closes every connection at once.
//
// A URL-encoded form is bounded by the front (FrontLimits), not by httplib's fixed 8 KB: the
// front reads its fields into the request's params itself, and httplib routes it without its
// Content-Type, which is back on the request by the time afterRouting runs. Every refusal, the
// front's own and httplib's, goes out in the app's envelope.
class HttpFront : public httplib::Server {
public:
    explicit HttpFront(FrontLimits limits = {});
    ~HttpFront() override;

    // Listens on host:port (0 picks a free port); returns the port, or -1.
    int open(const std::string& host, int port);
    // Serves until shutDown(); call from a thread of its own.
    void serve();
    // Closes every connection; replies being written get a moment to finish. Safe from any thread
    // and from a signal handler's thread of choice (it only sets a flag and wakes the loop).
    void shutDown();
    bool isServing() const { return m_serving; }
    bool isStopping() const { return m_stopping; }
    // Request bytes the front holds now, across every connection.
    std::size_t bufferedBytes() const { return m_buffered; }

    // The "Expect" header of the request being handled on this thread: the front answers it
    // itself while it reads the body, so httplib never sees it.
    static std::optional<std::string> answeredExpectation();

    // Runs on the worker for every request once httplib has parsed it, before routing.
    std::function<void(httplib::Request&)> setupRequest;
    // Runs on the worker for every reply, routed or refused, before it is written: use it, not
    // set_post_routing_handler, which the front keeps for itself.
    std::function<void(const httplib::Request&, httplib::Response&)> afterRouting;

private:
    struct Connection;
    struct Job;
    void intakeLoop();
    void workerLoop();
    void acceptAll();
    void readFrom(Connection& c);
    void progress(Connection& c);
    // Answers `status` in the app's envelope and closes the connection once the client is done.
    void refuse(Connection& c, int status, const char* reason);
    void dispatch(Connection& c);
    // Starts watching a connection for reading (a new one, or one a worker hands back).
    Connection& watch(std::unique_ptr<Connection> c);
    void closeConnection(int fd);
    // Brings the shared count of buffered bytes up to date with what the connection holds now.
    void recount(Connection& c);
    // Follows a chunked body as far as it has come; false when the request was refused.
    bool followChunks(Connection& c);
    // Whether `bytes` more may be held for the connection, refusing other clients' unfinished
    // requests to make room when this client holds less than its share.
    bool makeRoom(Connection& c, std::size_t bytes);
    void charge(std::uint32_t client, std::size_t add, std::size_t remove);
    std::size_t heldBy(std::uint32_t client) const;
    void sweep();
    void adoptReturned();
    void handle(Job& job);
    // Puts back the Content-Type of the form being handled on this thread (see handle()).
    static void restoreFormContentType();

    FrontLimits m_limits;
    int m_listenFd = -1;
    int m_epollFd = -1;
    int m_wakeFd = -1;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_serving{false};

    // The intake thread's own connections (reading a request, or idle between requests).
    std::vector<std::unique_ptr<Connection>> m_connections; // indexed by fd
    std::size_t m_open = 0;
    bool m_trimPending = false;
    bool m_acceptPaused = false;
    std::chrono::steady_clock::time_point m_lastDispatch;

    std::mutex m_queueMutex;
    std::condition_variable m_queueCv;
    std::deque<std::unique_ptr<Job>> m_jobs;
    std::vector<std::unique_ptr<Connection>> m_returned; // kept-alive connections back from workers
    std::atomic<std::size_t> m_busy{0};
    std::atomic<std::size_t> m_buffered{0};
    // The same bytes by client address (reading and handled requests alike); read and written
    // by the intake thread and the workers.
    mutable std::mutex m_clientMutex;
    std::unordered_map<std::uint32_t, std::size_t> m_clientBytes;
    std::vector<std::thread> m_workers;
};

} // namespace mirel::server
