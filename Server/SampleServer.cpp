#include "Server/SampleServer.h"

#include "Kit/Core/Text.h"
#include "Server/FeedRoutes.h"
#include "Server/LogRoutes.h"
#include "Server/PictureRoutes.h"
#include "Server/PostRoutes.h"
#include "Server/SessionRoutes.h"
#include "Server/TemplateRoutes.h"
#include "Server/ThemeRoutes.h"
#include "Server/ThreadRoutes.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>

namespace mirel::server {

namespace {
RecordedRequest recordOf(const httplib::Request& req)
{
    RecordedRequest r;
    r.method = req.method;
    r.path = req.path;
    r.target = req.target;
    auto q = req.target.find('?');
    r.query = q == std::string::npos ? "" : req.target.substr(q + 1);
    for (auto& [k, v] : req.headers)
        r.headers.emplace(k, v);
    r.body = req.body;
    r.contentType = req.get_header_value("Content-Type");
    // httplib keeps multipart parts in a multimap by name; equal names keep their order.
    for (auto& [name, part] : req.files)
        r.parts.push_back(RecordedPart{part.name, part.filename, part.content_type, part.content});
    for (auto& [k, v] : req.params)
        r.params.emplace(k, v);
    return r;
}

void replaceHeader(httplib::Response& res, const std::string& name, const std::string& value)
{
    res.headers.erase(name);
    res.set_header(name, value);
}
} // namespace

std::optional<std::string> RecordedRequest::header(const std::string& name) const
{
    for (auto& [k, v] : headers) {
        if (kit::equalsIgnoringAsciiCase(k, name))
            return v;
    }
    return std::nullopt;
}

std::vector<RecordedPart> RecordedRequest::partsNamed(const std::string& name) const
{
    std::vector<RecordedPart> out;
    for (auto& p : parts) {
        if (p.name == name)
            out.push_back(p);
    }
    return out;
}

std::optional<std::string> RecordedRequest::param(const std::string& name) const
{
    auto it = params.find(name);
    if (it == params.end())
        return std::nullopt;
    return it->second;
}

SampleServer::SampleServer()
    : m_http(std::make_unique<httplib::Server>())
{
    // Debian's build listens with 8 workers; the app and the tests open more at once.
    m_http->new_task_queue = [] { return new httplib::ThreadPool(32); };
    m_http->set_payload_max_length(64 * 1024 * 1024);
    // One request per connection: an idle kept-alive connection would hold stop() for the whole
    // keep-alive time-out, and on loopback a new connection costs next to nothing.
    m_http->set_keep_alive_max_count(1);
    // Runs for every reply, routed or not, once the body has been read: the place to record the
    // request whole and to apply a test's misbehaviour.
    m_http->set_post_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        afterRouting(req, res);
    });

    m_http->Get("/health", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("{\"rt\":1}", "application/json");
    });

    // Each area of the API registers its routes from a file of its own, against the shared
    // Community. To add an area: write Server/<Area>Routes.h/.cpp with
    // `void register<Area>Routes(httplib::Server&, Community&)` (patterns from RouteSupport.h,
    // e.g. apiRoute("theme/plaza")), include it above and call it here.
    registerSessionRoutes(*m_http, m_community);
    registerLogRoutes(*m_http, m_community);
    registerPictureRoutes(*m_http, m_community);
    registerFeedRoutes(*m_http, m_community);
    registerThemeRoutes(*m_http, m_community);
    registerThreadRoutes(*m_http, m_community);
    registerPostRoutes(*m_http, m_community);
    registerTemplateRoutes(*m_http, m_community);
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
    // httplib's stop() does nothing until the loop runs, so a stop right after start would leave
    // the loop running for ever: return only once it does.
    for (int i = 0; i < 5000 && !m_http->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return m_port;
}

void SampleServer::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_stopCv.notify_all();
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

bool SampleServer::sleepUnlessStopping(double seconds)
{
    std::unique_lock lock(m_mutex);
    return !m_stopCv.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return m_stopping; });
}

void SampleServer::afterRouting(const httplib::Request& req, httplib::Response& res)
{
    std::optional<Misbehaviour> misbehaviour;
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(recordOf(req));
        if (auto it = m_misbehaviours.find(req.path); it != m_misbehaviours.end())
            misbehaviour = it->second;
    }
    if (!misbehaviour)
        return;
    if (misbehaviour->delaySeconds > 0)
        sleepUnlessStopping(misbehaviour->delaySeconds);
    if (misbehaviour->dropConnection) {
        // Promise a body, send a few bytes of it and hang up.
        res.body.clear();
        res.headers.erase("Content-Type");
        res.set_content_provider(
            4096, "application/json",
            [](size_t offset, size_t, httplib::DataSink& sink) {
                if (offset == 0)
                    sink.write("{\"rt\":", 6);
                return false;
            });
        replaceHeader(res, "Content-Length", "4096");
        return;
    }
    if (misbehaviour->status)
        res.status = *misbehaviour->status;
    else if (misbehaviour->body || misbehaviour->contentType)
        res.status = 200;
    if (misbehaviour->body) {
        // The handler's body may already be compressed; the replacement goes out as it is.
        res.headers.erase("Content-Encoding");
        res.body = *misbehaviour->body;
        replaceHeader(res, "Content-Length", std::to_string(res.body.size()));
    }
    if (misbehaviour->contentType)
        replaceHeader(res, "Content-Type", *misbehaviour->contentType);
}

std::vector<RecordedRequest> SampleServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::vector<RecordedRequest> SampleServer::requestsTo(const std::string& path) const
{
    std::lock_guard lock(m_mutex);
    std::vector<RecordedRequest> out;
    for (auto& r : m_requests) {
        if (r.path == path)
            out.push_back(r);
    }
    return out;
}

void SampleServer::clearRequests()
{
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

void SampleServer::setMisbehaviourForTesting(const std::string& path, Misbehaviour misbehaviour)
{
    std::lock_guard lock(m_mutex);
    m_misbehaviours[path] = std::move(misbehaviour);
}

void SampleServer::clearMisbehavioursForTesting()
{
    std::lock_guard lock(m_mutex);
    m_misbehaviours.clear();
}

} // namespace mirel::server
