#include "Server/SampleServer.h"

#include "Kit/Core/Text.h"
#include "Server/CommunityData.h"
#include "Server/FeedRoutes.h"
#include "Server/HttpFront.h"
#include "Server/LogRoutes.h"
#include "Server/PictureRoutes.h"
#include "Server/PostRoutes.h"
#include "Server/RequestFraming.h"
#include "Server/RouteSupport.h"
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
RecordedRequest recordOf(const httplib::Request& req, const httplib::Response& res)
{
    RecordedRequest r;
    r.method = req.method;
    r.path = req.path;
    r.target = req.target;
    auto q = req.target.find('?');
    r.query = q == std::string::npos ? "" : req.target.substr(q + 1);
    for (auto& [k, v] : req.headers)
        r.headers.emplace(k, v);
    if (auto expectation = HttpFront::answeredExpectation())
        r.headers.emplace("Expect", *expectation);
    r.contentType = req.get_header_value("Content-Type");
    for (auto& [k, v] : req.params)
        r.params.emplace(k, v);
    // A body the server refused as malformed or too large is not kept.
    if (res.status == 400 || res.status == 413)
        return r;
    r.body = req.body;
    // httplib keeps multipart parts in a multimap by name; equal names keep their order.
    for (auto& [name, part] : req.files)
        r.parts.push_back(RecordedPart{part.name, part.filename, part.content_type, part.content});
    return r;
}

std::size_t sizeOf(const RecordedRequest& r)
{
    std::size_t size = sizeof r + r.method.size() + r.path.size() + r.target.size() + r.query.size() + r.body.size() + r.contentType.size();
    for (auto& [k, v] : r.headers)
        size += k.size() + v.size() + 64;
    for (auto& [k, v] : r.params)
        size += k.size() + v.size() + 64;
    for (auto& p : r.parts)
        size += sizeof p + p.name.size() + p.fileName.size() + p.contentType.size() + p.content.size();
    return size;
}

void replaceHeader(httplib::Response& res, const std::string& name, const std::string& value)
{
    res.headers.erase(name);
    res.set_header(name, value);
}

// Serves the one byte range a GET asks for ("bytes=a-b", "bytes=a-", "bytes=-n") out of a whole
// reply. A request for several ranges gets the whole reply: one picture answered as thousands of
// overlapping pieces would multiply its size. A range that starts past the end is 416; a Range
// header that cannot be read is ignored, as HTTP allows.
void applyRange(const httplib::Request& req, httplib::Response& res)
{
    if (req.method != "GET" || res.status != 200 || !req.has_header("Range") || res.content_provider_)
        return;
    res.set_header("Accept-Ranges", "bytes");
    std::string value = req.get_header_value("Range");
    if (!value.starts_with("bytes=") || value.find(',') != std::string::npos)
        return;
    std::string byteRange = kit::trimWhitespace(value.substr(6));
    auto dash = byteRange.find('-');
    if (dash == std::string::npos)
        return;
    auto number = [](const std::string& text) -> std::optional<std::uint64_t> {
        if (text.empty() || text.size() > 18 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        return std::stoull(text);
    };
    std::string firstText = byteRange.substr(0, dash), lastText = byteRange.substr(dash + 1);
    auto first = number(firstText), last = number(lastText);
    std::uint64_t size = res.body.size();
    std::uint64_t from = 0, to = 0;
    if (firstText.empty()) {
        if (!last || *last == 0)
            return;
        from = size > *last ? size - *last : 0;
        to = size == 0 ? 0 : size - 1;
    } else {
        if (!first || (!lastText.empty() && (!last || *last < *first)))
            return;
        from = *first;
        to = last ? std::min(*last, size == 0 ? 0 : size - 1) : (size == 0 ? 0 : size - 1);
    }
    if (size == 0 || from >= size) {
        res.headers.erase("Content-Type");
        replyJson(res, refusal(refusalReason(416)), 416);
        replaceHeader(res, "Content-Range", "bytes */" + std::to_string(size));
        replaceHeader(res, "Content-Length", std::to_string(res.body.size()));
        return;
    }
    res.status = 206;
    res.body = res.body.substr(from, to - from + 1);
    replaceHeader(res, "Content-Range", "bytes " + std::to_string(from) + "-" + std::to_string(to) + "/" + std::to_string(size));
    replaceHeader(res, "Content-Length", std::to_string(res.body.size()));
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
    : SampleServer(FrontLimits{})
{
}

SampleServer::SampleServer(const FrontLimits& limits)
    : SampleServer(limits, std::nullopt)
{
}

SampleServer::SampleServer(const FrontLimits& limits, const std::optional<std::filesystem::path>& dataFolder)
    : m_community(dataFolder)
    , m_http(std::make_unique<HttpFront>(limits))
{
    // Ranges are served by applyRange once the reply is known, never by httplib's own code.
    m_http->setupRequest = [](httplib::Request& req) { req.ranges.clear(); };
    // Runs for every reply, routed or not, once the body has been read: the place to record the
    // request whole and to apply a test's misbehaviour.
    m_http->afterRouting = [this](const httplib::Request& req, httplib::Response& res) { afterRouting(req, res); };

    // A form field over its bound (formValue) ends the handler before anything is stored.
    m_http->set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const FieldTooLarge&) {
            replyJson(res, refusal("内容太长了"), 413);
        } catch (...) {
            replyJson(res, refusal("server error"), 500);
        }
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
    m_port = m_http->open("127.0.0.1", port);
    if (m_port <= 0)
        return -1;
    m_community.setPictureBase(pictureBase());
    // Connections wait in the listen backlog until the loop runs; a stop before then ends it at once.
    m_thread = std::thread([this] { m_http->serve(); });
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
        m_http->shutDown();
}

void SampleServer::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

std::string SampleServer::baseUrl() const
{
    if (!m_publicBase.empty())
        return m_publicBase;
    return "http://127.0.0.1:" + std::to_string(m_port) + "/";
}

bool SampleServer::sleepUnlessStopping(double seconds)
{
    std::unique_lock lock(m_mutex);
    return !m_stopCv.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return m_stopping; });
}

void SampleServer::waitWhileHeld(const std::string& path)
{
    std::unique_lock lock(m_mutex);
    m_stopCv.wait(lock, [&] {
        auto it = m_misbehaviours.find(path);
        return m_stopping || it == m_misbehaviours.end() || !it->second.held;
    });
}

void SampleServer::afterRouting(const httplib::Request& req, httplib::Response& res)
{
    applyRange(req, res);
    std::optional<Misbehaviour> misbehaviour;
    {
        std::lock_guard lock(m_mutex);
        if (m_recording)
            keep(recordOf(req, res));
        if (auto it = m_misbehaviours.find(req.path); it != m_misbehaviours.end()) {
            if (it->second.passFirst > 0)
                --it->second.passFirst;
            else
                misbehaviour = it->second;
        }
    }
    if (!misbehaviour)
        return;
    if (misbehaviour->held)
        waitWhileHeld(req.path);
    else if (misbehaviour->delaySeconds > 0)
        sleepUnlessStopping(misbehaviour->delaySeconds);
    if (misbehaviour->dropConnection) {
        // Promise a body, send a few bytes of it and hang up (as they are: a refusal's envelope
        // may have been compressed already).
        res.body.clear();
        res.headers.erase("Content-Type");
        res.headers.erase("Content-Encoding");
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

void SampleServer::keep(RecordedRequest record)
{
    m_recordedBytes += sizeOf(record);
    m_requests.push_back(std::move(record));
    while (!m_requests.empty() && (m_requests.size() > m_recording->requests || m_recordedBytes > m_recording->bytes)) {
        m_recordedBytes -= sizeOf(m_requests.front());
        m_requests.pop_front();
    }
}

void SampleServer::recordRequests(RecordLimits limits)
{
    std::lock_guard lock(m_mutex);
    m_recording = limits;
}

std::size_t SampleServer::recordedBytes() const
{
    std::lock_guard lock(m_mutex);
    return m_recordedBytes;
}

std::vector<RecordedRequest> SampleServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return {m_requests.begin(), m_requests.end()};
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
    m_recordedBytes = 0;
}

bool SampleServer::muteForTesting(const std::string& ticket, std::int64_t themeId, std::int64_t leftMs)
{
    auto user = m_community.userForTicket(ticket);
    return user && m_community.board().mute(themeId, user->id, leftMs);
}

void SampleServer::setMisbehaviourForTesting(const std::string& path, Misbehaviour misbehaviour)
{
    {
        std::lock_guard lock(m_mutex);
        m_misbehaviours[path] = std::move(misbehaviour);
    }
    // Replies held by the misbehaviour it replaces go unless the new one holds them too.
    m_stopCv.notify_all();
}

void SampleServer::releaseHeldForTesting(const std::string& path)
{
    {
        std::lock_guard lock(m_mutex);
        if (auto it = m_misbehaviours.find(path); it != m_misbehaviours.end())
            it->second.held = false;
    }
    m_stopCv.notify_all();
}

void SampleServer::clearMisbehavioursForTesting()
{
    {
        std::lock_guard lock(m_mutex);
        m_misbehaviours.clear();
    }
    m_stopCv.notify_all();
}

} // namespace mirel::server
