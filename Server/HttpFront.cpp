#include "Server/HttpFront.h"

#include "Kit/Core/Text.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string_view>

#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mirel::server {

using Clock = std::chrono::steady_clock;

namespace {

thread_local std::optional<std::string> t_answeredExpectation;

Clock::time_point after(double seconds)
{
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

bool isTokenChar(unsigned char c)
{
    if (std::isalnum(c))
        return true;
    return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != 0;
}

bool isToken(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return isTokenChar(static_cast<unsigned char>(c)); });
}

std::string_view trimSpaces(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

const char* reasonOf(int status)
{
    switch (status) {
    case 400: return "Bad Request";
    case 408: return "Request Timeout";
    case 413: return "Content Too Large";
    case 431: return "Request Header Fields Too Large";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "Error";
    }
}

// What the header of a request says about its framing, once it has been checked.
struct Head {
    int status = 0;              // 0 when the header is acceptable, else the status to refuse it with
    const char* why = "";
    std::uint64_t contentLength = 0;
    bool chunked = false;
    bool expectContinue = false;
};

Head refusedHead(int status, const char* why)
{
    Head head;
    head.status = status;
    head.why = why;
    return head;
}

// Checks a request line and its header lines (without the blank line that ends them). Strict on
// what decides where a request ends, since two readers of one stream that disagree on that can
// be made to see different requests: one Content-Length of digits, or chunked alone; no line
// without a colon and no folded lines.
Head checkHead(std::string_view block, std::size_t maxBody)
{
    std::vector<std::string_view> lines;
    while (!block.empty()) {
        auto nl = block.find('\n');
        std::string_view line = block.substr(0, nl);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos)
            break;
        block.remove_prefix(nl + 1);
    }
    if (lines.empty())
        return refusedHead(400, "no request line");

    std::string_view requestLine = lines[0];
    auto sp1 = requestLine.find(' ');
    auto sp2 = sp1 == std::string_view::npos ? sp1 : requestLine.find(' ', sp1 + 1);
    if (sp1 == std::string_view::npos || sp2 == std::string_view::npos || requestLine.find(' ', sp2 + 1) != std::string_view::npos)
        return refusedHead(400, "malformed request line");
    std::string_view method = requestLine.substr(0, sp1);
    std::string_view target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
    std::string_view version = requestLine.substr(sp2 + 1);
    if (!isToken(method) || target.empty())
        return refusedHead(400, "malformed request line");
    for (char ch : target) {
        auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c == 0x7F)
            return refusedHead(400, "malformed request target");
    }
    if (version != "HTTP/1.1" && version != "HTTP/1.0")
        return refusedHead(400, "unsupported HTTP version");

    Head head;
    bool haveLength = false, haveEncoding = false, haveHost = false;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        if (line.empty())
            return refusedHead(400, "blank line inside the header");
        if (line.front() == ' ' || line.front() == '\t')
            return refusedHead(400, "folded header line");
        auto colon = line.find(':');
        if (colon == std::string_view::npos)
            return refusedHead(400, "header line without a colon");
        std::string_view name = line.substr(0, colon);
        std::string_view value = trimSpaces(line.substr(colon + 1));
        if (!isToken(name))
            return refusedHead(400, "malformed header name");
        for (char ch : value) {
            auto c = static_cast<unsigned char>(ch);
            if ((c < 0x20 && c != '\t') || c == 0x7F)
                return refusedHead(400, "control character in a header");
        }
        if (kit::equalsIgnoringAsciiCase(name, "Content-Length")) {
            if (haveLength)
                return refusedHead(400, "more than one Content-Length");
            haveLength = true;
            if (value.empty() || value.size() > 18
                || !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
                return refusedHead(400, "Content-Length is not a number");
            head.contentLength = std::stoull(std::string(value));
            if (head.contentLength > maxBody)
                return refusedHead(413, "body too large");
        } else if (kit::equalsIgnoringAsciiCase(name, "Transfer-Encoding")) {
            if (haveEncoding)
                return refusedHead(400, "more than one Transfer-Encoding");
            haveEncoding = true;
            if (!kit::equalsIgnoringAsciiCase(value, "chunked"))
                return refusedHead(501, "only chunked transfer coding is understood");
            head.chunked = true;
        } else if (kit::equalsIgnoringAsciiCase(name, "Host")) {
            if (haveHost)
                return refusedHead(400, "more than one Host");
            haveHost = true;
        } else if (kit::equalsIgnoringAsciiCase(name, "Expect")) {
            head.expectContinue = kit::equalsIgnoringAsciiCase(value, "100-continue");
        }
    }
    if (haveLength && haveEncoding)
        return refusedHead(400, "Content-Length with Transfer-Encoding");
    if (head.chunked && version == "HTTP/1.0")
        return refusedHead(400, "chunked body in HTTP/1.0");
    return head;
}

// A request httplib reads from memory (the front has read it whole) and whose reply goes to the
// socket, within the write deadline and only while the server is not stopping.
class BufferedStream : public httplib::Stream {
public:
    BufferedStream(int fd, const std::string& request, Clock::time_point deadline, const std::atomic<bool>& stopping)
        : m_fd(fd), m_request(request), m_deadline(deadline), m_stopping(stopping)
    {
    }

    bool is_readable() const override { return m_read < m_request.size(); }
    bool is_writable() const override { return !m_failed; }

    ssize_t read(char* ptr, size_t size) override
    {
        size_t n = std::min(size, m_request.size() - m_read);
        std::memcpy(ptr, m_request.data() + m_read, n);
        m_read += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override
    {
        size_t sent = 0;
        while (sent < size && !m_failed) {
            ssize_t n = ::send(m_fd, ptr + sent, size - sent, MSG_NOSIGNAL);
            if (n > 0) {
                sent += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && !m_stopping && Clock::now() < m_deadline) {
                pollfd p{m_fd, POLLOUT, 0};
                ::poll(&p, 1, 100);
                continue;
            }
            m_failed = true;
        }
        return m_failed ? -1 : static_cast<ssize_t>(size);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { address(false, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { address(true, ip, port); }
    socket_t socket() const override { return m_fd; }
    bool failed() const { return m_failed; }

private:
    void address(bool local, std::string& ip, int& port) const
    {
        sockaddr_storage storage{};
        socklen_t length = sizeof storage;
        int rc = local ? ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&storage), &length)
                       : ::getpeername(m_fd, reinterpret_cast<sockaddr*>(&storage), &length);
        if (rc != 0 || storage.ss_family != AF_INET)
            return;
        auto* in = reinterpret_cast<sockaddr_in*>(&storage);
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        ip = text;
        port = ntohs(in->sin_port);
    }

    int m_fd;
    const std::string& m_request;
    size_t m_read = 0;
    Clock::time_point m_deadline;
    const std::atomic<bool>& m_stopping;
    bool m_failed = false;
};

} // namespace

struct HttpFront::Connection {
    int fd = -1;
    std::uint32_t client = 0;    // the peer's address
    std::string buffer;          // bytes read and not yet handed on
    Clock::time_point deadline;
    bool started = false;        // a byte of the current request has arrived
    bool lingering = false;      // refused: read and dropped until the client hangs up
    // Once the header is complete:
    std::size_t headerEnd = 0;   // 0 while the header is still coming
    std::size_t scanned = 0;     // how far the header's end was looked for
    Head head;
    bool continueSent = false;
    std::size_t chunkPos = 0;    // chunked bodies: where the next chunk line starts
    std::uint64_t chunkWire = 0; // the chunked body's bytes as sent: data, size lines, extensions
    std::size_t trailerBytes = 0;
    std::size_t counted = 0;     // what the front's total of buffered bytes holds for this one
    std::string chunkData;       // the body so far, without its chunk framing
    std::size_t blockEnd = 0;    // where the header's lines end
    bool inTrailers = false;
    std::size_t requestEnd = 0;  // 0 until the end of the request is known
};

struct HttpFront::Job {
    std::unique_ptr<Connection> connection;
    std::uint32_t client = 0;
    std::string request;
    std::size_t counted = 0;
};

HttpFront::HttpFront(FrontLimits limits)
    : m_limits(limits)
{
    set_keep_alive_timeout(static_cast<time_t>(m_limits.idleSeconds));
    set_keep_alive_max_count(1000);
    set_payload_max_length(m_limits.maxBodyBytes);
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

std::optional<std::string> HttpFront::answeredExpectation()
{
    return t_answeredExpectation;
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
    auto lastSweep = Clock::now();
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
        if (Clock::now() - lastSweep > std::chrono::milliseconds(100)) {
            sweep();
            lastSweep = Clock::now();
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
            static const char busy[] = "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            [[maybe_unused]] auto w = ::send(fd, busy, sizeof busy - 1, MSG_NOSIGNAL);
            ::close(fd);
            continue;
        }
        int yes = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        auto c = std::make_unique<Connection>();
        c->fd = fd;
        c->client = peer.sin_family == AF_INET ? ntohl(peer.sin_addr.s_addr) : 0;
        // A client that connects and says nothing gets the request time, like one that trickles.
        c->deadline = after(m_limits.requestSeconds);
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
        ref.deadline = after(ref.started ? m_limits.requestSeconds : m_limits.idleSeconds);
        if (ref.started)
            progress(ref); // a pipelined request may already be here whole
    }
}

void HttpFront::recount(Connection& c)
{
    std::size_t now = c.buffer.size() + c.chunkData.size();
    if (now >= c.counted)
        m_buffered += now - c.counted;
    else
        m_buffered -= c.counted - now;
    charge(c.client, now, c.counted);
    c.counted = now;
}

void HttpFront::charge(std::uint32_t client, std::size_t add, std::size_t remove)
{
    if (add == remove)
        return;
    std::lock_guard lock(m_clientMutex);
    std::size_t& held = m_clientBytes[client];
    held = held + add - remove;
    if (held == 0)
        m_clientBytes.erase(client);
}

std::size_t HttpFront::heldBy(std::uint32_t client) const
{
    std::lock_guard lock(m_clientMutex);
    auto it = m_clientBytes.find(client);
    return it == m_clientBytes.end() ? 0 : it->second;
}

bool HttpFront::makeRoom(Connection& c, std::size_t bytes)
{
    if (m_buffered + bytes <= m_limits.maxBufferedBytes)
        return true;
    std::size_t clients = 0, mine = 0;
    {
        std::lock_guard lock(m_clientMutex);
        clients = m_clientBytes.size();
        auto it = m_clientBytes.find(c.client);
        if (it == m_clientBytes.end())
            ++clients;
        else
            mine = it->second;
    }
    const std::size_t share = m_limits.maxBufferedBytes / std::max<std::size_t>(1, clients);
    if (mine + bytes > share)
        return false;
    // The largest unfinished requests of clients over their share go first. Requests a worker
    // is handling cannot be taken back: when they alone fill the allowance, the answer is no.
    while (m_buffered + bytes > m_limits.maxBufferedBytes) {
        Connection* victim = nullptr;
        for (auto& slot : m_connections) {
            if (slot && slot.get() != &c && !slot->lingering && slot->counted > 0 && slot->client != c.client
                && (!victim || slot->counted > victim->counted) && heldBy(slot->client) > share)
                victim = slot.get();
        }
        if (!victim)
            return false;
        refuse(*victim, 503, "the server holds too many requests at once; try again soon");
    }
    return true;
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
    auto now = Clock::now();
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

void HttpFront::readFrom(Connection& c)
{
    char chunk[16384];
    // Read what is there, but not without end in one turn: other connections wait on this thread.
    for (int turn = 0; turn < 16; ++turn) {
        ssize_t n = ::recv(c.fd, chunk, sizeof chunk, 0);
        if (n > 0) {
            if (c.lingering)
                continue;
            if (!c.started) {
                c.started = true;
                c.deadline = after(m_limits.requestSeconds);
            }
            if (!makeRoom(c, static_cast<size_t>(n))) {
                refuse(c, 503, "the server holds too many requests at once; try again soon");
                return;
            }
            c.buffer.append(chunk, static_cast<size_t>(n));
            recount(c);
            if (c.headerEnd == 0 && c.buffer.size() > m_limits.maxHeaderBytes + 4) {
                progress(c); // it may end within what came
                return;
            }
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        closeConnection(c.fd); // the client hung up (or the connection failed)
        return;
    }
    if (!c.lingering)
        progress(c);
}

void HttpFront::progress(Connection& c)
{
    if (c.headerEnd == 0) {
        // Blank lines before a request line are skipped, as browsers send them after a POST.
        std::size_t skip = 0;
        while (skip < c.buffer.size() && (c.buffer[skip] == '\r' || c.buffer[skip] == '\n'))
            ++skip;
        if (skip) {
            c.buffer.erase(0, skip);
            c.scanned = 0;
            if (c.buffer.empty()) {
                c.started = false;
                return;
            }
        }
        std::size_t from = c.scanned > 3 ? c.scanned - 3 : 0;
        std::size_t end = std::string::npos, blockEnd = 0;
        for (std::size_t i = from; i < c.buffer.size(); ++i) {
            if (c.buffer[i] != '\n')
                continue;
            if (i + 1 < c.buffer.size() && c.buffer[i + 1] == '\n') {
                blockEnd = i;
                end = i + 2;
                break;
            }
            if (i + 2 < c.buffer.size() && c.buffer[i + 1] == '\r' && c.buffer[i + 2] == '\n') {
                blockEnd = i;
                end = i + 3;
                break;
            }
        }
        c.scanned = c.buffer.size();
        if (end == std::string::npos) {
            if (c.buffer.size() > m_limits.maxHeaderBytes)
                refuse(c, 431, "header too large");
            return;
        }
        if (end > m_limits.maxHeaderBytes + 4) {
            refuse(c, 431, "header too large");
            return;
        }
        c.head = checkHead(std::string_view(c.buffer).substr(0, blockEnd), m_limits.maxBodyBytes);
        if (c.head.status) {
            refuse(c, c.head.status, c.head.why);
            return;
        }
        c.headerEnd = end;
        c.blockEnd = blockEnd;
        c.chunkPos = end;
        if (!c.head.chunked)
            c.requestEnd = end + c.head.contentLength;
        bool bodyPending = c.head.chunked ? true : c.buffer.size() < c.requestEnd;
        if (c.head.expectContinue && bodyPending && !c.continueSent) {
            static const char go[] = "HTTP/1.1 100 Continue\r\n\r\n";
            [[maybe_unused]] auto w = ::send(c.fd, go, sizeof go - 1, MSG_NOSIGNAL);
            c.continueSent = true;
        }
    }

    if (c.head.chunked && c.requestEnd == 0) {
        if (!followChunks(c))
            return;
        // The chunks read so far live on in chunkData alone: their framing is dropped from the
        // buffer, so a chunked body is not held twice.
        std::size_t consumed = c.chunkPos - c.headerEnd;
        if (consumed) {
            c.buffer.erase(c.headerEnd, consumed);
            c.chunkPos -= consumed;
            if (c.requestEnd)
                c.requestEnd -= consumed;
        }
        recount(c);
    }

    if (c.requestEnd != 0 && c.buffer.size() >= c.requestEnd)
        dispatch(c);
}

bool HttpFront::followChunks(Connection& c)
{
    // Everything in a chunked body counts against a limit, not only its data: size lines and
    // their extensions against the body's, trailers against the header's.
    const std::string& b = c.buffer;
    for (;;) {
        auto nl = b.find('\n', c.chunkPos);
        if (nl == std::string::npos) {
            if (b.size() - c.chunkPos > 1024) {
                refuse(c, 400, "malformed chunk");
                return false;
            }
            return true;
        }
        std::string_view line(b.data() + c.chunkPos, nl - c.chunkPos);
        std::size_t lineBytes = nl + 1 - c.chunkPos;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (c.inTrailers) {
            c.trailerBytes += lineBytes;
            if (c.headerEnd + c.trailerBytes > m_limits.maxHeaderBytes + 4) {
                refuse(c, 431, "header and trailers too large");
                return false;
            }
            c.chunkPos = nl + 1;
            if (line.empty()) {
                c.requestEnd = c.chunkPos;
                return true;
            }
            if (line.find(':') == std::string_view::npos || line.front() == ' ' || line.front() == '\t') {
                refuse(c, 400, "malformed trailer");
                return false;
            }
            continue;
        }
        std::string_view size = line.substr(0, line.find(';'));
        size = trimSpaces(size);
        if (size.empty() || size.size() > 8
            || !std::all_of(size.begin(), size.end(), [](char ch) { return std::isxdigit(static_cast<unsigned char>(ch)); })) {
            refuse(c, 400, "malformed chunk size");
            return false;
        }
        std::uint64_t n = std::stoull(std::string(size), nullptr, 16);
        if (c.chunkWire + lineBytes + n > m_limits.maxBodyBytes) {
            refuse(c, 413, "body too large");
            return false;
        }
        if (n == 0) {
            c.chunkWire += lineBytes;
            c.inTrailers = true;
            c.chunkPos = nl + 1;
            continue;
        }
        std::size_t dataStart = nl + 1;
        if (b.size() < dataStart + n + 1)
            return true;
        std::size_t after = dataStart + n;
        if (b[after] == '\r') {
            if (b.size() < after + 2)
                return true;
            ++after;
        }
        if (b[after] != '\n') {
            refuse(c, 400, "chunk without its line end");
            return false;
        }
        c.chunkWire += lineBytes + (after + 1 - dataStart);
        c.chunkData.append(b, dataStart, n);
        c.chunkPos = after + 1;
    }
}

void HttpFront::refuse(Connection& c, int status, const char* reason)
{
    std::string text = std::string(reason) + "\n";
    std::string reply = "HTTP/1.1 " + std::to_string(status) + " " + reasonOf(status) + "\r\nContent-Type: text/plain\r\nContent-Length: "
        + std::to_string(text.size()) + "\r\nConnection: close\r\n\r\n" + text;
    [[maybe_unused]] auto w = ::send(c.fd, reply.data(), reply.size(), MSG_NOSIGNAL);
    // Reading on until the client hangs up keeps the reply from being lost to a reset.
    ::shutdown(c.fd, SHUT_WR);
    c.lingering = true;
    c.buffer.clear();
    c.buffer.shrink_to_fit();
    c.chunkData.clear();
    c.chunkData.shrink_to_fit();
    recount(c);
    c.deadline = after(2);
}

void HttpFront::dispatch(Connection& c)
{
    int fd = c.fd;
    ::epoll_ctl(m_epollFd, EPOLL_CTL_DEL, fd, nullptr);
    auto job = std::make_unique<Job>();
    job->connection = std::move(m_connections[static_cast<size_t>(fd)]);
    Connection& conn = *job->connection;
    if (conn.head.chunked) {
        // httplib reads neither chunk extensions nor trailers: it gets the body as it would
        // have come with a length.
        std::string_view block(conn.buffer.data(), conn.blockEnd);
        while (!block.empty()) {
            auto nl = block.find('\n');
            std::string_view line = block.substr(0, nl);
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            auto colon = line.find(':');
            if (colon == std::string_view::npos || !kit::equalsIgnoringAsciiCase(line.substr(0, colon), "Transfer-Encoding")) {
                job->request.append(line);
                job->request += "\r\n";
            }
            if (nl == std::string_view::npos)
                break;
            block.remove_prefix(nl + 1);
        }
        job->request += "Content-Length: " + std::to_string(conn.chunkData.size()) + "\r\n\r\n";
        job->request += conn.chunkData;
    } else {
        job->request = conn.buffer.substr(0, conn.requestEnd);
    }
    conn.buffer.erase(0, conn.requestEnd);
    if (conn.buffer.empty())
        conn.buffer.shrink_to_fit();
    conn.headerEnd = conn.scanned = conn.chunkPos = conn.requestEnd = 0;
    conn.chunkWire = conn.trailerBytes = 0;
    conn.chunkData.clear();
    conn.chunkData.shrink_to_fit();
    recount(conn);
    // The request's bytes stay counted until its reply is written.
    job->counted = job->request.size();
    job->client = conn.client;
    m_buffered += job->counted;
    charge(job->client, job->counted, 0);
    conn.inTrailers = conn.continueSent = false;
    conn.head = Head{};
    --m_open;
    ++m_busy;
    m_trimPending = true;
    m_lastDispatch = Clock::now();
    {
        std::lock_guard lock(m_queueMutex);
        m_jobs.push_back(std::move(job));
    }
    m_queueCv.notify_one();
}

void HttpFront::workerLoop()
{
    for (;;) {
        std::unique_ptr<Job> job;
        {
            std::unique_lock lock(m_queueMutex);
            m_queueCv.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_stopping)
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        handle(*job);
    }
}

void HttpFront::handle(Job& job)
{
    int fd = job.connection->fd;
    BufferedStream stream(fd, job.request, after(m_limits.writeSeconds), m_stopping);
    bool closed = false;
    t_answeredExpectation.reset();
    bool written = process_request(stream, m_stopping, closed, [this](httplib::Request& req) {
        // The front has the whole body already and answered any "Expect" while reading it.
        if (req.has_header("Expect")) {
            t_answeredExpectation = req.get_header_value("Expect");
            req.headers.erase("Expect");
        }
        if (setupRequest)
            setupRequest(req);
    });
    t_answeredExpectation.reset();
    job.request.clear();
    job.request.shrink_to_fit();
    m_buffered -= job.counted;
    charge(job.client, 0, job.counted);
    job.counted = 0;
    // A reply that could not be written whole (or a handler that hung up mid-reply) ends the
    // connection: the client cannot tell where a next reply would start.
    if (!written || closed || stream.failed() || m_stopping) {
        ::close(fd);
        m_buffered -= job.connection->counted;
        charge(job.connection->client, 0, job.connection->counted);
        --m_busy;
        return;
    }
    {
        std::lock_guard lock(m_queueMutex);
        m_returned.push_back(std::move(job.connection));
    }
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(m_wakeFd, &one, sizeof one);
}

} // namespace mirel::server
