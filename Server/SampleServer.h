#pragma once

#include "Server/Community.h"
#include "Server/HttpFront.h"
#include "Server/Misbehaviour.h"

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

namespace mirel::server {

class HttpFront;

// One part of a multipart body.
struct RecordedPart {
    std::string name;
    std::string fileName;    // "" for a plain field
    std::string contentType; // "" when the part had none
    std::string content;
};

// One request as the server received it, kept so tests can check exactly what the app sent.
struct RecordedRequest {
    std::string method;
    std::string path;   // percent-decoded, exactly as sent otherwise: doubled slashes stay
    std::string target; // the request target as sent, query included
    std::string query;  // raw query string
    std::multimap<std::string, std::string> headers;
    std::string body;   // empty for multipart bodies, whose parts are below
    std::string contentType;
    std::vector<RecordedPart> parts;
    std::multimap<std::string, std::string> params; // query and URL-encoded body, decoded

    // Header lookup ignores case, as HTTP does.
    std::optional<std::string> header(const std::string& name) const;
    // Every multipart part of that name, in order.
    std::vector<RecordedPart> partsNamed(const std::string& name) const;
    std::optional<std::string> param(const std::string& name) const;
};

// How much of the traffic a recording server keeps: the oldest requests go first once either
// bound is passed.
struct RecordLimits {
    std::size_t requests = 2000;
    std::size_t bytes = 64 * 1024 * 1024;
};

// The sample server: speaks the app's API on 127.0.0.1 for the four host roles under /api/,
// /storage/, /pic/ and /log/, from a Community (in memory, its pictures in files).
class SampleServer {
public:
    SampleServer();
    explicit SampleServer(const FrontLimits& limits);
    // Keeps its pictures in `dataFolder` (Community); without one, in a fresh temporary folder
    // removed when the server goes.
    SampleServer(const FrontLimits& limits, const std::optional<std::filesystem::path>& dataFolder);
    ~SampleServer();

    // Listens on 127.0.0.1:port (0 picks a free port) on a thread of its own; returns the port,
    // or -1 when it cannot listen.
    int start(int port = 0);
    // Closes every connection and ends the serving thread within a few seconds, slow clients or
    // not; wait() then returns.
    void stop();
    void wait();
    int port() const { return m_port; }
    // The address clients reach the server at, as the server's replies name it (never taken from
    // a request's Host header): "http://127.0.0.1:PORT/" unless setPublicBase() named another,
    // and the four bases under it.
    std::string baseUrl() const;
    // Call before start(); `base` ends with "/".
    void setPublicBase(const std::string& base) { m_publicBase = base; }
    std::string apiBase() const { return baseUrl() + "api/"; }
    std::string storageBase() const { return baseUrl() + "storage/"; }
    std::string pictureBase() const { return baseUrl() + "pic/"; }
    std::string logBase() const { return baseUrl() + "log/"; }

    Community& community() { return m_community; }
    // Request bytes the front door holds now, across every connection.
    std::size_t bufferedBytes() const { return m_http->bufferedBytes(); }

    // Tests that check what a client sent turn the record on; it is off otherwise, so a server
    // that runs for long keeps nothing of its traffic. Requests the front door refuses (bad
    // framing, too large, too slow) never reach it.
    void recordRequests(RecordLimits limits = {});
    // Requests in the order their replies were written.
    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requestsTo(const std::string& path) const;
    void clearRequests();
    std::size_t recordedBytes() const;

    // Test hook: silences the holder of `ticket` in a theme for `leftMs` from now (0 lifts it), as
    // a theme's managers would; no request of the app sets a silence. False for an unknown ticket
    // or theme.
    bool muteForTesting(const std::string& ticket, std::int64_t themeId, std::int64_t leftMs);

    // Test hooks: make the server misbehave on an exact path (as recorded, e.g. "/api/user/").
    void setMisbehaviourForTesting(const std::string& path, Misbehaviour misbehaviour);
    // Lets the replies held on `path` go, with the rest of its misbehaviour; later requests on the
    // path are no longer held. Clearing the misbehaviours lets every held reply go.
    void releaseHeldForTesting(const std::string& path);
    void clearMisbehavioursForTesting();

private:
    void afterRouting(const httplib::Request& req, httplib::Response& res);
    bool sleepUnlessStopping(double seconds);
    // Waits until `path` no longer holds its replies or the server stops.
    void waitWhileHeld(const std::string& path);

    void keep(RecordedRequest record);

    Community m_community;
    std::unique_ptr<HttpFront> m_http;
    std::thread m_thread;
    int m_port = -1;
    std::string m_publicBase;
    mutable std::mutex m_mutex;
    std::condition_variable m_stopCv;
    bool m_stopping = false;
    std::optional<RecordLimits> m_recording;
    std::deque<RecordedRequest> m_requests;
    std::size_t m_recordedBytes = 0;
    std::map<std::string, Misbehaviour> m_misbehaviours;
};

} // namespace mirel::server
