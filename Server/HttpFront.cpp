#include "Server/HttpFront.h"

#include "Server/HttpFrontConnection.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

// The front's connections from listening to closing: the intake thread's loop, accepting,
// watching a connection, taking back the ones workers return, and the sweep of deadlines.
// Reading a request is in HttpFrontReading.cpp, the shared byte allowance in
// HttpFrontAllowance.cpp, the workers in HttpFrontWorkers.cpp.

namespace mirel::server {

HttpFront::HttpFront(FrontLimits limits)
    : m_limits(limits)
{
    set_keep_alive_timeout(static_cast<time_t>(m_limits.idleSeconds));
    set_keep_alive_max_count(1000);
    set_payload_max_length(std::max(m_limits.maxBodyBytes, m_limits.maxFormBodyBytes));
    // httplib's own refusals (no route, a request it cannot read) and a handler's plain-text one
    // reach the app in its envelope too; a reply that is one already is left as it is.
    set_error_handler(HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
        if (res.get_header_value("Content-Type").starts_with("application/json"))
            return httplib::Server::HandlerResponse::Handled;
        std::string message = res.body.empty() ? refusalMessage(res.status) : res.body;
        while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
            message.pop_back();
        res.headers.erase("Content-Type");
        res.set_content(refusalEnvelope(message), "application/json");
        return httplib::Server::HandlerResponse::Handled;
    }));
    set_post_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        restoreFormContentType();
        if (afterRouting)
            afterRouting(req, res);
    });
}

HttpFront::~HttpFront()
{
    shutDown();
    for (int fd : {m_listenFd, m_epollFd, m_wakeFd}) {
        if (fd >= 0)
            ::close(fd);
    }
}

int HttpFront::open(const std::string& host, int port)
{
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0)
        return -1;
    int yes = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1
        || ::bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(m_listenFd, m_limits.backlog) != 0) {
        ::close(m_listenFd);
        m_listenFd = -1;
        return -1;
    }
    // httplib's content providers write only while this is a socket: it is how it tells that
    // its own loop is still serving.
    svr_sock_ = m_listenFd;
    socklen_t length = sizeof address;
    ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length);
    m_epollFd = ::epoll_create1(EPOLL_CLOEXEC);
    m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = m_listenFd;
    ::epoll_ctl(m_epollFd, EPOLL_CTL_ADD, m_listenFd, &ev);
    ev.data.fd = m_wakeFd;
    ::epoll_ctl(m_epollFd, EPOLL_CTL_ADD, m_wakeFd, &ev);
    return ntohs(address.sin_port);
}

void HttpFront::shutDown()
{
    m_stopping = true;
    svr_sock_ = INVALID_SOCKET;
    if (m_wakeFd >= 0) {
        std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(m_wakeFd, &one, sizeof one);
    }
    m_queueCv.notify_all();
}

void HttpFront::serve()
{
    if (m_listenFd < 0)
        return;
    for (int i = 0; i < m_limits.workers; ++i)
        m_workers.emplace_back([this] { workerLoop(); });
    m_serving = true;
    intakeLoop();
    m_queueCv.notify_all();
    for (auto& t : m_workers)
        t.join();
    m_workers.clear();
    // Connections still queued or handed back are closed unanswered.
    for (auto& job : m_jobs)
        ::close(job->connection->fd);
    m_jobs.clear();
    for (auto& c : m_returned)
        ::close(c->fd);
    m_returned.clear();
    m_serving = false;
}

void HttpFront::intakeLoop()
{
    std::vector<epoll_event> events(256);
    auto lastSweep = FrontClock::now();
    while (!m_stopping) {
        int n = ::epoll_wait(m_epollFd, events.data(), static_cast<int>(events.size()), 100);
        for (int i = 0; i < n && !m_stopping; ++i) {
            int fd = events[static_cast<size_t>(i)].data.fd;
            if (fd == m_listenFd) {
                acceptAll();
            } else if (fd == m_wakeFd) {
                std::uint64_t count = 0;
                [[maybe_unused]] auto r = ::read(m_wakeFd, &count, sizeof count);
                adoptReturned();
            } else if (static_cast<size_t>(fd) < m_connections.size() && m_connections[static_cast<size_t>(fd)]) {
                readFrom(*m_connections[static_cast<size_t>(fd)]);
            }
        }
        if (FrontClock::now() - lastSweep > std::chrono::milliseconds(100)) {
            sweep();
            lastSweep = FrontClock::now();
        }
    }
    for (auto& c : m_connections) {
        if (c)
            ::close(c->fd);
    }
    m_connections.clear();
    m_open = 0;
    ::close(m_listenFd);
    m_listenFd = -1;
}

void HttpFront::acceptAll()
{
    for (;;) {
        sockaddr_in peer{};
        socklen_t peerLength = sizeof peer;
        int fd = ::accept4(m_listenFd, reinterpret_cast<sockaddr*>(&peer), &peerLength, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EMFILE || errno == ENFILE) {
                // Out of descriptors: the rest wait in the backlog, and the listening socket
                // leaves the poll until the next sweep, which would otherwise wake at once.
                ::epoll_ctl(m_epollFd, EPOLL_CTL_DEL, m_listenFd, nullptr);
                m_acceptPaused = true;
            }
            return;
        }
        if (m_open + m_busy >= m_limits.maxConnections) {
            static const std::string busy = [] {
                const std::string text = refusalEnvelope("服务器忙，请稍后再试");
                return "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(text.size())
                    + "\r\nConnection: close\r\n\r\n" + text;
            }();
            [[maybe_unused]] auto w = ::send(fd, busy.data(), busy.size(), MSG_NOSIGNAL);
            ::close(fd);
            continue;
        }
        int yes = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        auto c = std::make_unique<Connection>();
        c->fd = fd;
        c->client = peer.sin_family == AF_INET ? ntohl(peer.sin_addr.s_addr) : 0;
        // A client that connects and says nothing gets the request time, like one that trickles.
        c->deadline = deadlineAfter(m_limits.requestSeconds);
        watch(std::move(c));
    }
}

HttpFront::Connection& HttpFront::watch(std::unique_ptr<Connection> c)
{
    const int fd = c->fd;
    if (static_cast<size_t>(fd) >= m_connections.size())
        m_connections.resize(static_cast<size_t>(fd) + 64);
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLRDHUP;
    ev.data.fd = fd;
    ::epoll_ctl(m_epollFd, EPOLL_CTL_ADD, fd, &ev);
    Connection& ref = *c;
    m_connections[static_cast<size_t>(fd)] = std::move(c);
    ++m_open;
    return ref;
}

void HttpFront::adoptReturned()
{
    std::vector<std::unique_ptr<Connection>> back;
    {
        std::lock_guard lock(m_queueMutex);
        back.swap(m_returned);
    }
    for (auto& c : back) {
        Connection& ref = watch(std::move(c));
        --m_busy;
        ref.started = !ref.buffer.empty();
        ref.deadline = deadlineAfter(ref.started ? m_limits.requestSeconds : m_limits.idleSeconds);
        if (ref.started)
            progress(ref); // a pipelined request may already be here whole
    }
}

void HttpFront::closeConnection(int fd)
{
    ::epoll_ctl(m_epollFd, EPOLL_CTL_DEL, fd, nullptr);
    ::close(fd);
    Connection& c = *m_connections[static_cast<size_t>(fd)];
    m_buffered -= c.counted;
    charge(c.client, 0, c.counted);
    m_connections[static_cast<size_t>(fd)].reset();
    --m_open;
}

void HttpFront::sweep()
{
    auto now = FrontClock::now();
    if (m_acceptPaused) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = m_listenFd;
        ::epoll_ctl(m_epollFd, EPOLL_CTL_ADD, m_listenFd, &ev);
        m_acceptPaused = false;
    }
    // Once every client has gone, the memory their requests took goes back to the system: the
    // allocator would otherwise keep the high-water mark of a burst for the life of the server.
    if (m_open == 0 && m_busy == 0 && m_trimPending && now - m_lastDispatch > std::chrono::seconds(1)) {
        ::malloc_trim(0);
        m_trimPending = false;
    }
    for (auto& slot : m_connections) {
        if (!slot || now < slot->deadline)
            continue;
        if (slot->started && !slot->lingering)
            refuse(*slot, 408, "the request took too long");
        else
            closeConnection(slot->fd);
    }
}

} // namespace mirel::server
