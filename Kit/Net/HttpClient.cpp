#include "Kit/Net/HttpClient.h"

#include "Kit/Core/Clock.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Core/Text.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>

namespace kit {

namespace {

// Header names are HTTP tokens; values must not be able to start a header or a request of their own.
bool isValidHeader(const std::string& name, const std::string& value)
{
    if (name.empty())
        return false;
    for (unsigned char c : name) {
        if (c <= 32 || c >= 127 || c == ':')
            return false;
    }
    for (char c : value) {
        if (c == '\r' || c == '\n' || c == '\0')
            return false;
    }
    return true;
}

bool hasHeader(const HttpFields& headers, const std::string& name)
{
    for (const auto& [key, value] : headers) {
        if (equalsIgnoringAsciiCase(key, name))
            return true;
    }
    return false;
}

// The user's proxy settings stay in force, but loopback traffic (the sample server, tests)
// never goes through a proxy.
std::string noProxyList()
{
    std::string list = "localhost,127.0.0.1,::1";
    for (const char* name : {"no_proxy", "NO_PROXY"}) {
        if (const char* env = std::getenv(name); env && *env)
            return list + "," + env;
    }
    return list;
}

// "scheme://host:port" of an absolute URL, or of a reference resolved against `base`, with the
// scheme and host lower-cased and the port filled in; nothing when it cannot be read.
std::optional<std::string> originOf(const std::string& url, const std::string& base = {})
{
    CURLU* parts = curl_url();
    if (!parts)
        return std::nullopt;
    std::optional<std::string> origin;
    bool ok = base.empty() || curl_url_set(parts, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK;
    if (ok && curl_url_set(parts, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char* scheme = nullptr;
        char* host = nullptr;
        char* port = nullptr;
        if (curl_url_get(parts, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK && curl_url_get(parts, CURLUPART_HOST, &host, 0) == CURLUE_OK
            && curl_url_get(parts, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK)
            origin = asciiLower(scheme) + "://" + asciiLower(host) + ":" + port;
        curl_free(scheme);
        curl_free(host);
        curl_free(port);
    }
    curl_url_cleanup(parts);
    return origin;
}

} // namespace

struct HttpClient::Transfer {
    std::shared_ptr<HttpTask> task;
    HttpCompletion completion;
    HttpProgress progress;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    std::string requestBody;
    std::string noProxy;
    HttpResponse response;
    bool tooLarge = false;
    // Where the request may be redirected to; empty when anywhere will do.
    std::string origin;
    long replyStatus = 0;
    std::string location;
    bool stoppedAtRedirect = false;
    double lastProgressTime = 0;
    curl_off_t lastProgressBytes = -1;
    // The idle guard: when bytes last moved, either way.
    std::chrono::steady_clock::time_point lastMoved;
    curl_off_t movedBytes = 0;
    bool running = false; // curl has begun the exchange (it may first wait for a free connection)
    bool idleTimedOut = false;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    ~Transfer()
    {
        if (easy)
            curl_easy_cleanup(easy);
        if (headerList)
            curl_slist_free_all(headerList);
    }

    static size_t onBody(char* data, size_t size, size_t count, void* user)
    {
        auto* self = static_cast<Transfer*>(user);
        size_t length = size * count;
        if (self->response.body.size() + length > self->task->request().maxReplyBytes) {
            self->tooLarge = true;
            return 0; // makes curl stop with a write error
        }
        self->response.body.append(data, length);
        return length;
    }

    static size_t onHeader(char* data, size_t size, size_t count, void* user)
    {
        auto* self = static_cast<Transfer*>(user);
        size_t length = size * count;
        std::string_view line(data, length);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.remove_suffix(1);
        if (line.starts_with("HTTP/")) {
            // A new reply begins (a redirect was followed, or an interim 100 was passed).
            self->response.headers.clear();
            self->location.clear();
            self->replyStatus = 0;
            if (auto space = line.find(' '); space != std::string_view::npos) {
                for (char c : line.substr(space + 1, 3))
                    self->replyStatus = c >= '0' && c <= '9' ? self->replyStatus * 10 + (c - '0') : 0;
            }
        } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
            std::string name(line.substr(0, colon));
            std::string value = trimWhitespace(line.substr(colon + 1));
            if (equalsIgnoringAsciiCase(name, "Location"))
                self->location = value;
            self->response.headers.emplace_back(std::move(name), std::move(value));
        } else if (line.empty() && self->leavesOrigin()) {
            // The end of a redirect's headers: stop here, before curl follows it elsewhere.
            self->stoppedAtRedirect = true;
            return 0;
        }
        return length;
    }

    // Whether the reply whose headers just ended redirects to another scheme, host or port
    // while the request may only go to its own.
    bool leavesOrigin() const
    {
        if (origin.empty() || replyStatus < 300 || replyStatus > 399 || location.empty())
            return false;
        char* current = nullptr;
        curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &current);
        return originOf(location, current ? current : task->request().url) != origin;
    }

    static int onProgress(void* user, curl_off_t downloadTotal, curl_off_t downloadNow, curl_off_t, curl_off_t uploadNow)
    {
        auto* self = static_cast<Transfer*>(user);
        if (self->task->isCancelled())
            return 1;
        // The time-out counts time in which nothing moved: a large upload on a slow link that
        // keeps moving is never cut off, a server that stops answering is.
        auto moment = std::chrono::steady_clock::now();
        if (!self->running) {
            self->running = true;
            self->lastMoved = moment;
        } else if (downloadNow + uploadNow != self->movedBytes) {
            self->movedBytes = downloadNow + uploadNow;
            self->lastMoved = moment;
        } else if (double idle = self->task->request().timeoutSeconds;
                   idle > 0 && std::chrono::duration<double>(moment - self->lastMoved).count() > idle) {
            self->idleTimedOut = true;
            return 1;
        }
        if (!self->progress || downloadNow == self->lastProgressBytes)
            return 0;
        double now = Clock::now();
        bool done = downloadTotal > 0 && downloadNow >= downloadTotal;
        if (!done && now - self->lastProgressTime < 0.1)
            return 0;
        self->lastProgressTime = now;
        self->lastProgressBytes = downloadNow;
        dispatchMainAsync([task = self->task, progress = self->progress, downloadNow, downloadTotal] {
            if (!task->isCancelled())
                progress(downloadNow, downloadTotal);
        });
        return 0;
    }
};

void HttpClient::globalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

HttpClient& HttpClient::shared()
{
    // Lives as long as the process: completions may still be on their way at exit.
    static HttpClient* client = new HttpClient();
    return *client;
}

HttpClient::HttpClient()
{
    globalInit();
    m_multi = curl_multi_init();
    // Like the phone's own loader: a handful of connections per host, the rest wait their turn.
    // Small servers (the sample server listens with a backlog of 5) drop bursts beyond that.
    curl_multi_setopt(static_cast<CURLM*>(m_multi), CURLMOPT_MAX_HOST_CONNECTIONS, 6L);
    m_thread = std::thread([this] { run(); });
    m_thread.detach();
}

std::size_t HttpClient::activeCount() const
{
    return m_active.load();
}

void HttpClient::wakeUp()
{
    curl_multi_wakeup(static_cast<CURLM*>(m_multi));
}

void HttpClient::setStartObserverForTesting(std::function<void(const HttpRequest&)> observer)
{
    std::lock_guard lock(m_mutex);
    m_startObserver = std::move(observer);
}

std::shared_ptr<HttpTask> HttpClient::start(HttpRequest request, HttpCompletion completion, HttpProgress progress)
{
    std::function<void(const HttpRequest&)> observer;
    {
        std::lock_guard lock(m_mutex);
        observer = m_startObserver;
    }
    if (observer)
        observer(request);
    auto transfer = std::make_unique<Transfer>();
    auto task = std::make_shared<HttpTask>(m_nextIdentifier++, std::move(request), Clock::wallNow());
    transfer->task = task;
    transfer->completion = std::move(completion);
    transfer->progress = std::move(progress);
    transfer->response.effectiveUrl = task->request().url;
    if (!task->request().followsRedirectsToOtherOrigins && task->request().maxRedirects > 0) {
        // An origin that cannot be read leaves "?" here: every redirect then counts as leaving.
        transfer->origin = originOf(task->request().url).value_or("?");
    }
    ++m_active;

    const HttpRequest& req = task->request();
    for (const auto& [name, value] : req.headers) {
        if (!isValidHeader(name, value)) {
            complete(std::move(transfer), [&] {
                HttpResponse r;
                r.effectiveUrl = req.url;
                r.errorCode = HttpErrorCode::InvalidRequest;
                r.errorText = "a request header holds a line break or an invalid name";
                return r;
            }());
            return task;
        }
    }

    CURL* easy = curl_easy_init();
    transfer->easy = easy;
    curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer.get());
    curl_easy_setopt(easy, CURLOPT_URL, req.url.c_str());
    // Paths go out exactly as the caller joined them.
    curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, req.maxRedirects > 0 ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, req.maxRedirects);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(req.connectTimeoutSeconds * 1000));
    // No limit on the whole exchange: the idle guard in onProgress and the low-speed guard end
    // a transfer that stalls, however long one that keeps moving takes.
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, 0L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, req.lowSpeedBytesPerSecond);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, req.lowSpeedSeconds);
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(req.maxReplyBytes));
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    transfer->noProxy = noProxyList();
    curl_easy_setopt(easy, CURLOPT_NOPROXY, transfer->noProxy.c_str());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->errorBuffer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);

    // The body is the transfer's alone: a raw body is moved there and a form's parts give up
    // their bytes once written into it. The task (its request's URL, headers and part names) is
    // let go on the main thread after the completion; a photo's bytes held there would be freed
    // there too, besides being held twice for the whole exchange. The transfer goes on the
    // network thread.
    std::string contentType;
    switch (req.bodyKind) {
    case HttpRequest::BodyKind::None:
        break;
    case HttpRequest::BodyKind::Raw:
        transfer->requestBody = std::move(task->m_request.body);
        contentType = req.bodyContentType;
        break;
    case HttpRequest::BodyKind::Form:
        transfer->requestBody = formUrlEncode(req.formFields);
        contentType = "application/x-www-form-urlencoded";
        break;
    case HttpRequest::BodyKind::Multipart: {
        std::string boundary = makeMultipartBoundary(req.parts);
        transfer->requestBody = encodeMultipart(req.parts, boundary);
        contentType = "multipart/form-data; boundary=" + boundary;
        for (HttpPart& part : task->m_request.parts)
            std::string().swap(part.data);
        break;
    }
    }
    bool sendsBody = req.bodyKind != HttpRequest::BodyKind::None && req.method != "GET" && req.method != "HEAD";

    if (req.method == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (req.method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
        if (req.method == "POST" || sendsBody) {
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer->requestBody.size()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, transfer->requestBody.data());
        }
        if (req.method != "POST")
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, req.method.c_str());
    }

    curl_slist* list = nullptr;
    for (const auto& [name, value] : req.headers) {
        // "Name;" is curl's way to send a header with an empty value.
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        list = curl_slist_append(list, line.c_str());
    }
    if (sendsBody && !contentType.empty() && !hasHeader(req.headers, "Content-Type"))
        list = curl_slist_append(list, ("Content-Type: " + contentType).c_str());
    // No "Expect: 100-continue" round trip before larger bodies.
    list = curl_slist_append(list, "Expect:");
    transfer->headerList = list;
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);

    {
        std::lock_guard lock(m_mutex);
        m_incoming.push_back(std::move(transfer));
    }
    wakeUp();
    return task;
}

void HttpClient::complete(std::unique_ptr<Transfer> transfer, HttpResponse response)
{
    auto task = transfer->task;
    auto completion = std::move(transfer->completion);
    transfer.reset();
    dispatchMainAsync([task, completion = std::move(completion), response = std::move(response)]() mutable {
        task->m_finished = true;
        if (completion)
            std::move(completion)(response);
    });
    // Counted out only once its completion is queued: whoever waits for a quiet client (no
    // exchange out, nothing queued on the main loop) never sees the gap between the two.
    --m_active;
}

void HttpClient::finishTransfer(Transfer* transfer, int curlCode)
{
    CURL* easy = transfer->easy;
    HttpResponse response = std::move(transfer->response);
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    response.status = status;
    char* url = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url)
        response.effectiveUrl = url;
    char* type = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
        response.contentType = type;

    if (transfer->stoppedAtRedirect) {
        // Not followed: the redirect itself is the answer, without its body.
        response.status = transfer->replyStatus;
        response.body.clear();
    } else if (transfer->tooLarge || curlCode == CURLE_FILESIZE_EXCEEDED) {
        response.errorCode = HttpErrorCode::ReplyTooLarge;
        response.errorText = "the reply is larger than " + std::to_string(transfer->task->request().maxReplyBytes) + " bytes";
    } else if (transfer->idleTimedOut) {
        response.errorCode = HttpErrorCode::TimedOut;
        response.errorText = "nothing arrived or left for " + std::to_string(transfer->task->request().timeoutSeconds) + " seconds";
    } else if (transfer->task->isCancelled()) {
        response.errorCode = HttpErrorCode::Cancelled;
        response.errorText = "cancelled";
    } else if (curlCode != CURLE_OK) {
        response.errorCode = curlCode;
        response.errorText = transfer->errorBuffer[0] ? transfer->errorBuffer : curl_easy_strerror(static_cast<CURLcode>(curlCode));
    }
    if (!response.succeeded())
        response.body.clear();

    std::unique_ptr<Transfer> owned;
    // The network thread's table owns the transfer; take it out before completing.
    owned.reset(transfer);
    complete(std::move(owned), std::move(response));
}

void HttpClient::run()
{
    auto* multi = static_cast<CURLM*>(m_multi);
    std::map<CURL*, Transfer*> running;
    for (;;) {
        std::deque<std::unique_ptr<Transfer>> incoming;
        {
            std::lock_guard lock(m_mutex);
            incoming.swap(m_incoming);
        }
        for (auto& transfer : incoming) {
            Transfer* raw = transfer.release();
            running[raw->easy] = raw;
            curl_multi_add_handle(multi, raw->easy);
        }

        for (auto it = running.begin(); it != running.end();) {
            Transfer* transfer = it->second;
            if (transfer->task->isCancelled()) {
                curl_multi_remove_handle(multi, transfer->easy);
                it = running.erase(it);
                finishTransfer(transfer, CURLE_ABORTED_BY_CALLBACK);
            } else {
                ++it;
            }
        }

        int stillRunning = 0;
        curl_multi_perform(multi, &stillRunning);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            CURL* easy = message->easy_handle;
            int result = message->data.result;
            auto it = running.find(easy);
            curl_multi_remove_handle(multi, easy);
            if (it == running.end())
                continue;
            Transfer* transfer = it->second;
            running.erase(it);
            finishTransfer(transfer, result);
        }
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
}

} // namespace kit
