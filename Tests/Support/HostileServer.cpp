/*
 * Runs an httplib server on its own thread and turns each request into a HostileRequest, which is
 * recorded and passed to the test's handler. The HostileReply that comes back decides how the
 * answer is sent: at once, after a delay, in spaced pieces or without end. Worker threads and the
 * test's thread share the handler, the request list and the stop flag under one mutex. All waiting
 * goes through sleepUnlessStopping, so stop() can cut short a reply in progress.
 */
#include "Support/HostileServer.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <strings.h>

namespace kit::test {

std::optional<std::string> HostileRequest::header(const std::string& name) const
{
    for (const auto& [key, value] : headers) {
        if (strcasecmp(key.c_str(), name.c_str()) == 0)
            return value;
    }
    return std::nullopt;
}

HostileReply HostileReply::json(std::string body, int status)
{
    HostileReply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

HostileReply HostileReply::redirect(int status, std::string location)
{
    HostileReply reply;
    reply.status = status;
    reply.contentType = "text/html";
    reply.body = "<a>moved</a>";
    reply.headers.emplace_back("Location", std::move(location));
    return reply;
}

HostileServer::HostileServer(Handler handler)
    : m_http(std::make_unique<httplib::Server>())
    , m_handler(std::move(handler))
{
    // A delayed, endless or trickled reply holds its worker thread all the while, so several are
    // needed for other requests to be answered meanwhile. httplib takes ownership of the pool.
    m_http->new_task_queue = [] { return new httplib::ThreadPool(16); };
    // One request per connection, so an idle kept-alive client does not hold a worker.
    m_http->set_keep_alive_max_count(1);
    auto handle = [this](const httplib::Request& req, httplib::Response& res) {
        HostileRequest request;
        request.method = req.method;
        request.path = req.path;
        request.body = req.body;
        for (const auto& [key, value] : req.headers)
            request.headers.emplace(key, value);
        // Put together from the parsed parameters, so the values are already decoded and their
        // order may differ from the one sent.
        std::string query;
        for (const auto& [key, value] : req.params)
            query += (query.empty() ? "" : "&") + key + "=" + value;
        request.query = query;
        // Copied under the lock but called outside it, so a handler may itself call requests() or
        // setHandler() without deadlock, and a slow one does not hold up other requests.
        Handler handler;
        {
            std::lock_guard lock(m_mutex);
            m_requests.push_back(request);
            handler = m_handler;
        }
        HostileReply reply = handler ? handler(request) : HostileReply::json("{}", 404);
        if (reply.delaySeconds > 0 && !sleepUnlessStopping(reply.delaySeconds)) {
            res.status = 503;
            return;
        }
        res.status = reply.status;
        for (const auto& [name, value] : reply.headers)
            res.set_header(name.c_str(), value);
        if (reply.endless) {
            // One blank every tenth of a second; returning false once the server stops is what
            // ends the reply.
            res.set_chunked_content_provider(reply.contentType, [this](size_t, httplib::DataSink& sink) {
                if (!sleepUnlessStopping(0.1))
                    return false;
                sink.write(" ", 1);
                return true;
            });
            return;
        }
        if (reply.pieces <= 1 || reply.body.empty()) {
            res.set_content(reply.body, reply.contentType.c_str());
            return;
        }
        // Shared with the provider, which httplib calls after this function has returned.
        auto body = std::make_shared<std::string>(std::move(reply.body));
        // Rounded up so that no remainder is left over: 10 bytes in 3 pieces go out as 4, 4 and 2.
        // A short body may take fewer pieces than asked, as 5 bytes in 4 pieces go out as 2, 2 and
        // 1.
        const std::size_t pieceSize = (body->size() + reply.pieces - 1) / reply.pieces;
        const double interval = reply.pieceInterval;
        res.set_content_provider(body->size(), reply.contentType, [this, body, pieceSize, interval](size_t offset, size_t, httplib::DataSink& sink) {
            if (offset > 0 && !sleepUnlessStopping(interval))
                return false;
            std::size_t n = std::min(pieceSize, body->size() - offset);
            sink.write(body->data() + offset, n);
            return true;
        });
    };
    m_http->Get(".*", handle);
    m_http->Post(".*", handle);
    m_http->Put(".*", handle);
    m_http->Delete(".*", handle);
    m_http->Patch(".*", handle);
}

HostileServer::~HostileServer()
{
    stop();
}

int HostileServer::start()
{
    m_port = m_http->bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        return -1;
    m_thread = std::thread([this] { m_http->listen_after_bind(); });
    // httplib's stop() does nothing until its loop runs: return only once it does.
    for (int i = 0; i < 5000 && !m_http->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return m_port;
}

void HostileServer::stop()
{
    {
        // Set under the mutex, or a sleeper that has just tested the flag could miss the
        // notification and sleep its full time.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    // Sleepers are woken before the join, since the listening thread ends only when the workers
    // are done.
    m_stopCv.notify_all();
    m_http->stop();
    if (m_thread.joinable())
        m_thread.join();
}

std::string HostileServer::baseUrl() const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + "/";
}

std::vector<HostileRequest> HostileServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void HostileServer::setHandler(Handler handler)
{
    std::lock_guard lock(m_mutex);
    m_handler = std::move(handler);
}

bool HostileServer::sleepUnlessStopping(double seconds)
{
    std::unique_lock lock(m_mutex);
    // wait_for gives the flag's value when it returns, so true here means the whole time passed
    // without a stop.
    return !m_stopCv.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return m_stopping; });
}

} // namespace kit::test
