#include "Server/SampleServer.h"

#include <httplib.h>

namespace mirel::server {

SampleServer::SampleServer()
    : m_http(std::make_unique<httplib::Server>())
{
    // Debian's build listens with 8 workers; the app and the tests open more at once.
    m_http->new_task_queue = [] { return new httplib::ThreadPool(32); };
    m_http->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
        RecordedRequest r;
        r.method = req.method;
        r.path = req.path;
        auto q = req.target.find('?');
        r.query = q == std::string::npos ? "" : req.target.substr(q + 1);
        for (auto& [k, v] : req.headers)
            r.headers.emplace(k, v);
        r.body = req.body;
        r.contentType = req.get_header_value("Content-Type");
        record(std::move(r));
        return httplib::Server::HandlerResponse::Unhandled;
    });
    m_http->Get("/health", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("{\"rt\":1}", "application/json");
    });
}

SampleServer::~SampleServer()
{
    stop();
    wait();
}

int SampleServer::start(int port)
{
    if (port == 0)
        m_port = m_http->bind_to_any_port("127.0.0.1");
    else
        m_port = m_http->bind_to_port("127.0.0.1", port) ? port : -1;
    if (m_port <= 0)
        return -1;
    m_thread = std::thread([this] { m_http->listen_after_bind(); });
    return m_port;
}

void SampleServer::stop()
{
    if (m_http)
        m_http->stop();
}

void SampleServer::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

std::string SampleServer::baseUrl() const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + "/";
}

void SampleServer::record(RecordedRequest request)
{
    std::lock_guard lock(m_mutex);
    m_requests.push_back(std::move(request));
}

std::vector<RecordedRequest> SampleServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void SampleServer::clearRequests()
{
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

} // namespace mirel::server
