/*
 * Reads back the requests a SampleServer recorded and plants misbehaviours in it, treating a
 * doubled slash after "/api" as the same address.
 */
#include "Support/ApiRequests.h"

namespace mirel::test {

std::vector<server::RecordedRequest> apiRequests(const server::SampleServer& server, const std::string& path)
{
    std::vector<server::RecordedRequest> out;
    for (auto& r : server.requests()) {
        std::string folded;
        // "/api//user//x" folds to "/api/user/x". `path` itself is not folded, so one with a
        // leading or doubled slash matches nothing.
        for (char c : r.path) {
            if (c != '/' || folded.empty() || folded.back() != '/')
                folded += c;
        }
        if (folded == "/api/" + path)
            out.push_back(r);
    }
    return out;
}

std::vector<std::string> apiCursors(const server::SampleServer& server, const std::string& path)
{
    std::vector<std::string> out;
    for (auto& r : apiRequests(server, path))
        out.push_back(r.param("last_id").value_or("-"));
    return out;
}

void misbehaveApi(server::SampleServer& server, const std::string& path, std::optional<std::string> body, double delay)
{
    server::Misbehaviour m;
    m.delaySeconds = delay;
    if (body) {
        m.body = *body;
        m.contentType = "application/json";
    } else if (delay == 0) {
        m.dropConnection = true;
    }
    // Both spellings are set, but a slash doubled further along `path` is not covered.
    for (const char* form : {"/api/", "/api//"})
        server.setMisbehaviourForTesting(form + path, m);
}

} // namespace mirel::test
