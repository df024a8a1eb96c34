#include "Server/HttpFront.h"

#include "Server/HttpFrontConnection.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// The workers: each takes a whole request from the queue, lets httplib route it from memory,
// writes the reply within its deadline and hands a kept-alive connection back to the intake
// thread.

namespace mirel::server {

namespace {

thread_local std::optional<std::string> t_answeredExpectation;

// The form being handled on this thread: the request the front took its Content-Type off, so
// that httplib takes the body as bytes, and that Content-Type.
struct FormInHand {
    httplib::Request* request = nullptr;
    std::string contentType;
};
thread_local FormInHand t_form;

// The methods whose body httplib reads (and would read as a form).
bool bodyIsRead(const std::string& method)
{
    return method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE" || method == "PRI";
}

// A request httplib reads from memory (the front has read it whole) and whose reply goes to the
// socket, within the write deadline and only while the server is not stopping. Once httplib has
// read the last byte, the request's bytes go: what it made of them (a form's parts, an upload's
// picture) takes their place while the handler runs, rather than holding the body twice.
class BufferedStream : public httplib::Stream {
public:
    BufferedStream(int fd, std::string& request, FrontClock::time_point deadline, const std::atomic<bool>& stopping)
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
        if (n > 0 && m_read == m_request.size()) {
            std::string().swap(m_request);
            m_read = 0;
        }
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
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && !m_stopping && FrontClock::now() < m_deadline) {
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
    std::string& m_request;
    size_t m_read = 0;
    FrontClock::time_point m_deadline;
    const std::atomic<bool>& m_stopping;
    bool m_failed = false;
};

} // namespace

std::optional<std::string> HttpFront::answeredExpectation()
{
    return t_answeredExpectation;
}

void HttpFront::restoreFormContentType()
{
    if (!t_form.request)
        return;
    t_form.request->set_header("Content-Type", t_form.contentType);
    t_form.request = nullptr;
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
    // A URL-encoded form is small (the front bounds it); its text is kept apart, since the
    // stream lets the request's bytes go once they are read.
    const std::string formText = job.form ? job.request.substr(std::min(job.bodyStart, job.request.size())) : std::string();
    BufferedStream stream(fd, job.request, deadlineAfter(m_limits.writeSeconds), m_stopping);
    bool closed = false;
    t_answeredExpectation.reset();
    t_form = {};
    bool written = process_request(stream, m_stopping, closed, [this, &job, &formText](httplib::Request& req) {
        // The front has the whole body already and answered any "Expect" while reading it.
        if (req.has_header("Expect")) {
            t_answeredExpectation = req.get_header_value("Expect");
            req.headers.erase("Expect");
        }
        // httplib refuses a form over a fixed 8 KB, below what the routes' own limits allow.
        // The front bounded it already; it reads its fields as httplib would, and httplib routes
        // it without its Content-Type, which restoreFormContentType() puts back.
        if (job.form && bodyIsRead(req.method)) {
            httplib::detail::parse_query_text(formText, req.params);
            t_form = FormInHand{&req, req.get_header_value("Content-Type")};
            req.headers.erase("Content-Type");
        }
        if (setupRequest)
            setupRequest(req);
    });
    t_answeredExpectation.reset();
    t_form = {};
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
